#pragma once

#include "CellCleaner.h"

#include <opencv2/core.hpp>

// The band a printed line covers in a cell's image, walked in even steps along the line and
// across it, both ends included.
namespace font {

class LineBand {
public:
    LineBand(const CellLine& line, double halfWidth);

    // Sets every pixel of the band to value.
    void fill(cv::Mat& mask, uchar value) const;

    // Takes the line out of ink and puts back what strokes cover of its band: where ink lies
    // just beyond the band on both sides, the strokes on either side are joined across it,
    // straight from one side's edges to the other's, so a slanted stroke keeps its width and
    // one lying along the line (一 on a centre line) stays whole. Ink on one side only ends
    // at the band.
    void rejoin(cv::Mat& ink) const;

private:
    cv::Point pixel(int i, double offset) const;
    bool inkBeyond(const cv::Mat& ink, int i, int side) const;

    cv::Point2d m_from, m_along, m_normal;
    double m_half = 0, m_step = 1, m_length = 0;
    int m_steps = -1, m_across = 0;
};

}  // namespace font
