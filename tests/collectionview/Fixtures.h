#pragma once
// A data source of fixed section sizes that counts how often it is asked; it dequeues cells under
// "cell" once told to, else it makes none.
#include "collectionview/GRCollectionReusableView.h"
#include "collectionview/GRCollectionView.h"

#include <vector>

namespace mv::test {

class CountingDataSource : public GRCollectionViewDataSource {
public:
    explicit CountingDataSource(std::vector<int64_t> counts, bool answersSections = true)
        : counts(std::move(counts)), answersSections(answersSections) {}
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t section) override {
        ++itemQuestions;
        return counts[size_t(section)];
    }
    std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) override {
        ++sectionQuestions;
        if (!answersSections) return std::nullopt;
        return int64_t(counts.size());
    }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override {
        return makesCells ? view.dequeueReusableCellWithReuseIdentifier("cell", path) : nullptr;
    }
    std::vector<int64_t> counts;
    bool answersSections;
    bool makesCells = false;
    int itemQuestions = 0;
    int sectionQuestions = 0;
};

}  // namespace mv::test
