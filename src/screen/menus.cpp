/*
 * Runs the menu bar and the pull-down menus and saves and restores the screen below them.
 * Selections are kept in menu_state, so a menu opened again starts where it was left unless a
 * reset is asked for. A pull-down saves its rectangle, draws its box and items, follows the keys,
 * then restores the cells and the attribute. Its result is an item number, menu_esc, or the Left
 * or Right key.
 */
#include "screen/menus.h"

#include <algorithm>
#include <array>
#include <new>

#include "dos/paths.h"
#include "screen/color_scheme.h"
#include "screen/frames.h"
#include "screen/primitives.h"

namespace vlm {

MenuState menu_state;

namespace {

// These limits size the fixed arrays below; items beyond them are neither drawn nor selectable.
constexpr int max_bar_items = 10;
constexpr int max_pull_down_items = 25;
// Keeps a saved block within reason when the arguments are nonsense.
constexpr long long max_saved_cells = 1LL << 20;

int text_length(std::string_view text) { return static_cast<int>(until_nul(text).size()); }

void item_colours(bool selected) {
  set_fore(selected ? color_scheme.menu_sel_fore : color_scheme.menu_fore);
  set_back(selected ? color_scheme.menu_sel_back : color_scheme.menu_back);
}

// Copies between the screen and a block, cell by cell; cells off the screen are left out.
template <typename Copy>
void each_cell(int row, int col, int height, int width, Copy copy) {
  draw_held();  // what is saved or covered must be what the screen would show
  // Row and column count from 1 inside the window, cell indexes from 0 on the screen. With win_top
  // and win_left at 0, row 1 and column 1 give index 0.
  const int top = screen.win_top + row - 1;
  const int left = screen.win_left + col - 1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int index = (top + r) * screen_cols + left + c;
      if (index < 0 || index >= screen_cells) continue;
      // The block index follows the rectangle even where cells are left out, so saving and
      // restoring the same rectangle pair up the same cells.
      copy(static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c),
           platform().cells()[static_cast<std::size_t>(index)]);
    }
  }
}

MenuChoice run_pull_down(int row, int col, ItemTable items, int save, int reset, std::int16_t& selection) {
  const std::uint16_t saved_attribute = screen.attribute;
  const int count = std::min(static_cast<int>(items.size()), max_pull_down_items);
  std::array<int, max_pull_down_items> length{};
  int widest = 2;
  for (int i = 0; i < count; ++i) {
    length[static_cast<std::size_t>(i)] = text_length(items[static_cast<std::size_t>(i)]);
    widest = std::max(widest, length[static_cast<std::size_t>(i)]);
  }
  // One blank on each side of the widest item: with a widest item of 8, the inside is 10 columns.
  const int inner = widest + 2;
  if (reset) selection = 0;

  set_fore(color_scheme.menu_border_fore);
  set_back(color_scheme.menu_border_back);
  SavedRect under;
  // This must come before draw_box, which overwrites these cells. The extra two rows and columns
  // take in the border.
  if (save == 1) under = save_rect(row, col, count + 2, inner + 2);
  draw_box(row, col, count, inner);

  auto draw_item = [&](int i, bool selected) {
    // A selection kept from a longer menu, or an empty menu, can ask for an item that is not
    // there; nothing is drawn then.
    if (i < 0 || i >= count) return;
    item_colours(selected);
    put_item(row + 1 + i, col + 1, items[static_cast<std::size_t>(i)],
             inner - length[static_cast<std::size_t>(i)]);
  };
  for (int i = 0; i < count; ++i) draw_item(i, i == selection);

  MenuChoice result = 0;
  for (;;) {
    const KeyCode key = key_code(wait_key());
    if (key == key_down || key == key_up) {
      const int old = selection;
      if (key == key_down) {
        // The selection wraps at both ends. With four items, Down on 3 goes to 0 and Up on 0 goes
        // to 3; a leftover 6 goes to 0 or 3 in the same way.
        selection = static_cast<std::int16_t>(old < 0 || old >= count - 1 ? 0 : old + 1);
      } else {
        // A selection left beyond the end by a longer menu comes back on the last item.
        selection = static_cast<std::int16_t>(old <= 0 || old > count - 1 ? count - 1 : old - 1);
      }
      // In an empty menu, Up would otherwise leave -1 behind.
      if (count == 0) selection = 0;
      draw_item(selection, true);
      // With a single item the selection does not move, and drawing the old one again would take
      // its highlight away.
      if (selection != old) draw_item(old, false);
    } else if (key == key_enter) {
      result = selection;
      break;
    } else if (key == key_esc) {
      result = menu_esc;
      break;
    } else if (key == key_left || key == key_right) {
      // The key itself is returned; given to menu_bar as preset, it moves the bar to the
      // neighbouring item.
      result = key;
      break;
    }
  }

  // The block is empty when save_rect refused the size or found no memory, and then there is
  // nothing to put back.
  if (save == 1 && !under.empty()) restore_rect(row, col, count + 2, inner + 2, under);
  screen.attribute = saved_attribute;
  return result;
}

}  // namespace

// What other programs change while a key is awaited is seen afterwards, and
// no directory is held open meanwhile.
Key wait_key() {
  dos::drop_listing_cache();
  return platform().read_key();
}

MenuChoice menu_bar(int row, int col, ItemTable items, std::span<const std::int16_t> skip,
                    KeyCode preset) {
  std::int16_t& selection = menu_state.bar_selection;
  std::int16_t& column = menu_state.bar_col;
  const std::uint16_t saved_attribute = screen.attribute;
  const int count = std::min(static_cast<int>(items.size()), max_bar_items);
  // The selection may come from a bar with more items, so it is brought into range before it is
  // used as an index.
  if (selection < 0 || selection >= count) selection = 0;
  std::array<int, max_bar_items> item_col{};

  item_colours(false);
  goto_rc(row, col);
  put_text(" ");
  int next_col = col + 1;
  for (int i = 0; i < count; ++i) {
    // Each start column is remembered for later redraws. With col 5 and a first item of 5
    // characters, the items start at 6 and 11.
    item_col[static_cast<std::size_t>(i)] = next_col;
    item_colours(i == selection);
    put_text(items[static_cast<std::size_t>(i)]);
    next_col += text_length(items[static_cast<std::size_t>(i)]);
  }
  item_colours(false);
  put_text(" ");

  // An empty bar answers as if F10 had been pressed; the steps below would divide by a count of
  // zero.
  if (count == 0) {
    screen.attribute = saved_attribute;
    return key_f10;
  }

  auto skipped = [&](int i) {
    // The skip list may be shorter than the bar; items it does not reach can be selected.
    return static_cast<std::size_t>(i) < skip.size() && skip[static_cast<std::size_t>(i)] != 0;
  };
  auto draw_item = [&](int i, bool highlighted) {
    item_colours(highlighted);
    goto_rc(row, item_col[static_cast<std::size_t>(i)]);
    put_text(items[static_cast<std::size_t>(i)]);
  };

  column = static_cast<std::int16_t>(item_col[static_cast<std::size_t>(selection)]);
  goto_rc(row, column);

  for (;;) {
    const bool from_preset = preset != 0;
    const KeyCode key = from_preset ? preset : key_code(wait_key());
    // A preset key is used once, so one the bar does not act on cannot make it spin.
    preset = 0;
    if (key == key_enter || key == key_down) {
      screen.attribute = saved_attribute;
      return selection;
    }
    if (key == key_f10) {
      screen.attribute = saved_attribute;
      return key_f10;
    }
    if (key == key_left || key == key_right) {
      const int step = key == key_left ? -1 : 1;
      const int old = selection;
      // Adding count keeps the value from going negative: Left on item 0 of 4 gives (0 - 1 + 4) %
      // 4 = 3.
      auto move = [&](int i) { return (i + step + count) % count; };
      int sel = move(old);
      if (skipped(sel)) sel = move(sel);
      selection = static_cast<std::int16_t>(sel);
      // The old item is drawn first, so that a bar with one item ends up highlighted.
      draw_item(old, false);
      draw_item(sel, true);
      column = static_cast<std::int16_t>(item_col[static_cast<std::size_t>(sel)]);
      // A preset arrow returns right after the move, without waiting for Enter, so the caller can
      // open the neighbour's menu at once.
      if (from_preset) {
        screen.attribute = saved_attribute;
        return selection;
      }
    }
  }
}

MenuChoice pull_down(int row, int col, ItemTable items, int save, int reset) {
  return run_pull_down(row, col, items, save, reset, menu_state.menu_selection);
}

// The second selection lets this menu run while another is open without moving that one's
// highlight.
MenuChoice pull_down2(int row, int col, ItemTable items, int save, int reset) {
  return run_pull_down(row, col, items, save, reset, menu_state.menu_selection2);
}

SavedRect save_rect(int row, int col, int height, int width) {
  if (height <= 0 || width <= 0) return {};
  // The product is formed in 64 bits, because two large int arguments could overflow before the
  // limit is tested.
  const long long cells = static_cast<long long>(height) * width;
  if (cells > max_saved_cells) return {};
  SavedRect block;
  try {
    // Cells off the screen are never copied and keep this zero.
    block.assign(static_cast<std::size_t>(cells), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  each_cell(row, col, height, width,
            [&](std::size_t i, const std::uint16_t& cell) { block[i] = cell; });
  return block;
}

int restore_rect(int row, int col, int height, int width, const SavedRect& block) {
  if (height <= 0 || width <= 0) return 0;
  each_cell(row, col, height, width, [&](std::size_t i, std::uint16_t& cell) {
    // A block shorter than the rectangle leaves the remaining cells as they are. The width must be
    // the one used for saving, since it determines where each row begins in the block.
    if (i < block.size()) cell = block[i];
  });
  return 0;
}

}  // namespace vlm
