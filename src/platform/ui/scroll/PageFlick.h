#pragma once
// What the scroll view and its drags agree on about paging.

namespace mv {

// A release faster than this (points per second) turns the page.
inline constexpr float kPageFlickSpeed = 300;

}  // namespace mv
