/*
 * Draws a window snapshot as a text box. The visible controls are sorted by position and turned
 * into blocks of lines according to their kind, and blocks at nearly the same height are gathered
 * into one row. Each row is joined side by side, and the frame is then drawn around the widest
 * line.
 */
#include "platform/ui/text_render.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kl::ui {
namespace {

using Lines = std::vector<std::string>;

// Joins pieces by appending; clearer here than chains of operator+ on temporaries.
std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// Drops the '&' that marks an access key: "&Save" becomes "Save". In "A&&B" the first '&' is kept
// because another follows, and the second is dropped because a letter follows, giving "A&B". A
// single '&' at the very end stays.
std::string WithoutAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    out.push_back(caption[i]);
  }
  return out;
}

// Approximate characters per line for a width in pixels at a font size in points.
size_t CharsFor(int width_px, int font_points) {
  // At 9 points this is 27 / 4 + 1 = 7 pixels per character, so 210 pixels hold 30. The lower
  // limits keep the divisor positive and give even a zero width 8 characters.
  const int char_px = std::max(5, font_points * 3 / 4 + 1);
  return static_cast<size_t>(std::max(8, width_px / char_px));
}

Lines SplitLines(const std::string& text) {
  // Starting with one line means empty text still gives one empty line. Dropping '\r' makes "\r\n"
  // a single break.
  Lines lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

// Fills each line with as many words as fit and keeps the paragraph breaks. At width 7, "one two
// three" gives "one two" (3 + 1 + 3 = 7) and then "three".
Lines Wrap(const std::string& text, size_t width) {
  Lines out;
  for (const std::string& paragraph : SplitLines(text)) {
    std::string line;
    size_t start = 0;
    while (start <= paragraph.size()) {
      size_t end = paragraph.find(' ', start);
      if (end == std::string::npos) end = paragraph.size();
      const std::string word = paragraph.substr(start, end - start);
      // A word longer than the width is not cut; it gets a line that exceeds the width.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out.push_back(line);
        line.clear();
      }
      line += Concat({line.empty() ? "" : " ", word});
      start = end + 1;
    }
    out.push_back(line);
  }
  return out;
}

std::string Padded(std::string text, size_t width) {
  // Only pads: longer text comes back whole, so callers measure the widest entry first where
  // columns must line up.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

Lines GridLines(const ControlSnapshot& c) {
  std::vector<size_t> widths(c.columns.size(), 0);
  for (size_t i = 0; i < c.columns.size(); ++i) widths[i] = c.columns[i].size();
  for (const auto& row : c.rows) {
    // Cells beyond the last column are ignored here and when drawing; missing cells are drawn
    // blank.
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  auto line = [&](const std::vector<std::string>& cells, bool selected) {
    std::string text = selected ? ">" : " ";
    for (size_t i = 0; i < widths.size(); ++i) {
      text += Concat({" ", Padded(i < cells.size() ? cells[i] : "", widths[i]), " |"});
    }
    return text;
  };
  Lines out{line(c.columns, false)};
  std::string rule = " ";
  // The two extra dashes cover the space on each side of a cell, which puts each '+' under its
  // '|'.
  for (size_t w : widths) rule += Concat({std::string(w + 2, '-'), "+"});
  out.push_back(rule);
  for (size_t r = 0; r < c.rows.size(); ++r) {
    out.push_back(line(c.rows[r], static_cast<int>(r) == c.item_index));
  }
  if (c.rows.empty()) out.push_back("  (no rows)");
  return out;
}

// Returns the text lines for one control. An empty result means there is nothing to draw, and Rows
// then skips the control.
Lines ControlLines(const ControlSnapshot& c) {
  const std::string caption = WithoutAccelerator(c.caption);
  const std::string off = c.enabled ? "" : " (disabled)";
  switch (c.kind) {
    case ControlKind::Panel:
      return {};
    case ControlKind::Label:
      return Wrap(caption, c.bounds.width > 0 ? CharsFor(c.bounds.width, c.font.size) : 80);
    case ControlKind::LinkLabel:
      return {Concat({"_", caption, "_"})};
    case ControlKind::Button:
      return {Concat({c.is_default ? "[[ " : "[ ", caption, c.is_default ? " ]]" : " ]", off})};
    case ControlKind::DropDownButton:
      return {Concat({"[", c.pressed ? "#" : " ", WithoutAccelerator(c.title), " >]"}),
              Concat({"  ", caption, off})};
    // The hint is preferred because a tool button is shown by its image and may have no caption.
    case ControlKind::ToolButton:
      return {Concat({"[", c.hint.empty() ? caption : c.hint, "]", off})};
    case ControlKind::CheckBox:
      return {Concat({c.checked ? "[x] " : "[ ] ", caption, off})};
    case ControlKind::Edit:
    case ControlKind::SpinEdit:
      // The caption here is text the user typed, so an '&' in it is kept.
      return {Concat(
          {"[", Padded(c.caption, std::max<size_t>(CharsFor(c.bounds.width, 9), 4)), "]", off})};
    case ControlKind::Memo:
      return Wrap(c.caption, c.bounds.width > 0 ? CharsFor(c.bounds.width, c.font.size) : 60);
    case ControlKind::ComboBox: {
      // An index outside the list, such as -1 for no choice, draws an empty box instead of reading
      // past the items.
      const bool picked = c.item_index >= 0 && c.item_index < static_cast<int>(c.items.size());
      return {Concat({"[", picked ? c.items[c.item_index] : std::string(), " v]", off})};
    }
    case ControlKind::Grid:
      return GridLines(c);
    case ControlKind::PageControl: {
      std::string tabs;
      for (const std::string& tab : c.items) tabs += Concat({" ", WithoutAccelerator(tab), " |"});
      return {tabs.empty() ? std::string("(tabs hidden)") : Concat({"|", tabs})};
    }
    case ControlKind::Image:
      return {Concat({"(", c.picture.empty() ? std::string("picture") : c.picture, ")"})};
  }
  return {};
}

struct Block {
  int left;
  Lines lines;
};

// Controls whose tops are close enough share a row of text, side by side by their left edge.
std::vector<std::vector<Block>> Rows(const WindowSnapshot& window) {
  std::vector<const ControlSnapshot*> shown;
  for (const auto& c : window.controls) {
    if (c.visible) shown.push_back(&c);
  }
  std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) {
    return a->bounds.top != b->bounds.top ? a->bounds.top < b->bounds.top
                                          : a->bounds.left < b->bounds.left;
  });
  std::vector<std::vector<Block>> rows;
  int row_top = -1000;
  for (const ControlSnapshot* c : shown) {
    Lines lines = ControlLines(*c);
    // Skipped before row_top is updated, so a panel does not start a row or shift the grouping of
    // the controls on it.
    if (lines.empty()) continue;
    // The distance is measured from the first control of the row, not from the previous one. With
    // tops 10, 20 and 24, the second joins the first (10 apart), but the third starts a new row
    // (14 apart).
    if (rows.empty() || c->bounds.top - row_top > 12) {
      rows.emplace_back();
      row_top = c->bounds.top;
    }
    rows.back().push_back({c->bounds.left, std::move(lines)});
  }
  for (auto& row : rows) {
    // Sorted again by left edge, because tops within a row may differ by a few pixels and the
    // first sort put the higher control first.
    std::stable_sort(row.begin(), row.end(),
                     [](const Block& a, const Block& b) { return a.left < b.left; });
  }
  return rows;
}

// Lays blocks side by side, two spaces apart. Each is padded to its own widest line and to the
// row's full height, so the next block keeps a straight left edge; the last one needs no padding.
Lines JoinRow(const std::vector<Block>& row) {
  size_t height = 0;
  for (const Block& b : row) height = std::max(height, b.lines.size());
  Lines out(height);
  for (size_t i = 0; i < row.size(); ++i) {
    size_t width = 0;
    for (const std::string& l : row[i].lines) width = std::max(width, l.size());
    const bool last = i + 1 == row.size();
    for (size_t y = 0; y < height; ++y) {
      const std::string cell = y < row[i].lines.size() ? row[i].lines[y] : "";
      out[y] += Concat({i == 0 ? "" : "  ", last ? cell : Padded(cell, width)});
    }
  }
  return out;
}

}  // namespace

std::string RenderWindowText(const WindowSnapshot& window) {
  Lines body;
  for (const auto& row : Rows(window)) {
    for (std::string& line : JoinRow(row)) body.push_back(std::move(line));
  }
  // This is the width between the two corner characters. For the caption "Login" it is at least 5
  // + 6 = 11.
  size_t width = window.caption.size() + 6;
  for (const std::string& line : body) width = std::max(width, line.size() + 2);
  const std::string title = window.caption.empty() ? "" : Concat({" ", window.caption, " "});
  // The subtraction is unsigned and must not go below zero. The 6 added above ensures this: for
  // "Login" the title takes 7, leaving 11 - 7 - 1 = 3 dashes.
  std::string out = Concat({"+-", title, std::string(width - title.size() - 1, '-'), "+\n"});
  // Two of the width's columns are the spaces inside the borders, hence width - 2 for the text.
  for (const std::string& line : body) out += Concat({"| ", Padded(line, width - 2), " |\n"});
  out += Concat({"+", std::string(width, '-'), "+\n"});
  return out;
}

}  // namespace kl::ui
