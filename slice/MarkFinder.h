#pragma once

#include "SliceLayout.h"

#include <opencv2/core.hpp>

#include <QString>

#include <array>
#include <vector>

// Dark discs anywhere in a scan that lie as a page's four registration marks do, whatever the
// sheet's place, turn, skew or resolution and however unevenly it is lit. Which disc is which
// corner is left open: the page code decides that.
struct MarkSets {
    // Four disc centres at the scan's resolution, clockwise in the scan from any of them; the
    // likeliest first.
    std::vector<std::array<cv::Point2d, 4>> quads;
    // When there are no four: three corners of the marks, clockwise, and as the fourth where
    // the three put the missing one.
    std::vector<std::array<cv::Point2d, 4>> threes;
    int discs = 0;  // disc-like spots found
    // Four discs that lie almost, but not closely enough, as the marks do: what they form, in
    // Chinese.
    QString nearMiss;
};

MarkSets findMarkSets(const cv::Mat& grey, const SliceLayout& layout);
