#include "ui/dialog_pictures.h"

#include <utility>

namespace kl {
namespace {

using ui::Color;
using ui::Picture;
using ui::Point;
using ui::Shape;
using ui::ShapeKind;

constexpr int kSide = 52;
constexpr Color kWhite{255, 255, 255};

Shape Disc(Color fill, Color outline) {
  return {ShapeKind::Ellipse, fill, outline, {{2, 2}, {kSide - 2, kSide - 2}}, "", 0};
}

Shape Glyph(std::string text, Color color, int top_offset = 0) {
  return {ShapeKind::Text, color, color, {{0, 2 + top_offset}, {kSide, kSide - 2}},
          std::move(text), 34};
}

Picture Make(std::string name, std::vector<Shape> shapes) {
  return {std::move(name), {kSide, kSide}, std::move(shapes)};
}

}  // namespace

// An amber warning triangle with an exclamation mark.
Picture WarningPicture() {
  const Color amber{250, 190, 30};
  const Shape triangle{ShapeKind::Polygon,           amber, {150, 100, 0},
                       {{26, 3}, {50, 48}, {2, 48}}, "",    0};
  return Make("warning", {triangle, Glyph("!", {20, 20, 20}, 6)});
}

// A red disc with a white cross.
Picture ErrorPicture() {
  const Color red{210, 40, 40};
  const Shape bar1{
      ShapeKind::Polygon, kWhite, kWhite, {{15, 19}, {19, 15}, {37, 33}, {33, 37}}, "", 0};
  const Shape bar2{
      ShapeKind::Polygon, kWhite, kWhite, {{33, 15}, {37, 19}, {19, 37}, {15, 33}}, "", 0};
  return Make("error", {Disc(red, {140, 20, 20}), bar1, bar2});
}

// A blue disc with a white "i".
Picture InformationPicture() {
  return Make("information", {Disc({30, 110, 210}, {20, 70, 150}), Glyph("i", kWhite)});
}

// A green disc with a white question mark.
Picture ConfirmationPicture() {
  return Make("confirmation", {Disc({40, 150, 90}, {20, 100, 60}), Glyph("?", kWhite)});
}

}  // namespace kl
