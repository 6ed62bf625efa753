#pragma once

#include <QImage>

// The workspace background: a dark measuring board. Its top row carries 58 equal cells whose
// marks run from x = 52.9087 to x = 2106.1087 at y = 59.8888 (image pixels), the grid the program
// converts scene positions against.
namespace Board {

constexpr int kWidth = 2165;
constexpr int kHeight = 919;
constexpr double kFirstMarkX = 52.9087;
constexpr double kLastMarkX = 2106.1087;
constexpr double kMarkY = 59.8888;
constexpr int kCells = 58;
constexpr int kRows = 23;

QImage measuringBoard();

} // namespace Board
