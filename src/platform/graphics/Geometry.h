#pragma once
// Points, sizes and rectangles in points, 32-bit floats as the drawing code expects.

namespace mv {

struct CGPoint {
    float x = 0;
    float y = 0;
};

struct CGSize {
    float width = 0;
    float height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGRect CGRectMake(float x, float y, float width, float height) {
    return CGRect{{x, y}, {width, height}};
}

}  // namespace mv
