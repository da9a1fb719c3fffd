// Pictures as small vector drawings: a list of filled shapes and text in a box of their own
// size. Each backend draws them its own way; nothing here depends on a bitmap format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace kl::ui {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class ShapeKind { Ellipse, Polygon, Text };

struct Shape {
  ShapeKind kind = ShapeKind::Polygon;
  Color fill;
  Color outline;
  // Ellipse: the bounding box as two corners. Polygon: the corners in order.
  // Text: the box the text is centred in, as two corners.
  std::vector<Point> points;
  std::string text;
  int font_height = 0;  // pixels, for Text
};

struct Picture {
  std::string name;  // what the picture shows, for text renderings
  Size size;
  std::vector<Shape> shapes;
};

// Images shared by several controls, addressed by index.
using ImageList = std::vector<Picture>;

}  // namespace kl::ui
