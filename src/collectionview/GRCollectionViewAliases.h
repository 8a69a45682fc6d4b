#pragma once
// The platform's names of the library's classes. There is no platform grid view on Linux, so
// each name is simply the library's class.
#include "collectionview/GRCollectionReusableView.h"
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewController.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "collectionview/GRCollectionViewLayout.h"
#include "collectionview/GRCollectionViewLayoutAttributes.h"

namespace mv {

using GRUICollectionView_ = GRCollectionView;
using GRUICollectionViewCell_ = GRCollectionViewCell;
using GRUICollectionReusableView_ = GRCollectionReusableView;
using GRUICollectionViewLayout_ = GRCollectionViewLayout;
using GRUICollectionViewFlowLayout_ = GRCollectionViewFlowLayout;
using GRUICollectionViewLayoutAttributes_ = GRCollectionViewLayoutAttributes;
using GRUICollectionViewController_ = GRCollectionViewController;

using GRUICollectionView = GRUICollectionView_;
using GRUICollectionViewCell = GRUICollectionViewCell_;
using GRUICollectionReusableView = GRUICollectionReusableView_;
using GRUICollectionViewLayout = GRUICollectionViewLayout_;
using GRUICollectionViewFlowLayout = GRUICollectionViewFlowLayout_;
using GRUICollectionViewLayoutAttributes = GRUICollectionViewLayoutAttributes_;
using GRUICollectionViewController = GRUICollectionViewController_;

}  // namespace mv
