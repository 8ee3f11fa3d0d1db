// The transition panel's tables: the 21 list items with the rows each shows and the defaults a
// selection writes, the grid rows with their editors, values and reset values, and the SMPTE wipe
// names with their codes. Immutable data; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace transfer {

// How a row's value is stored in the parameter set.
enum class RowType { Text, Integer, Real, Mask };
enum class Editor { List, Spin };

struct RowDef {
    const char* row;       // the row's name (VGTrans)
    const char16_t* param; // the parameter it writes and reads; also its caption
    Editor editor;
    RowType type;
    std::vector<const char*> values; // list rows: the fixed choices
    int32_t low = 0, high = 0;       // spin rows
    const char* reset;               // the value the row shows after a reset
    int maskGroup = 0;               // 1 to 4 for the mask rows
};

using Default = std::variant<const char16_t*, int32_t, double>;
struct DefaultParam {
    const char16_t* name;
    Default value;
};

struct ItemDef {
    const char* caption;
    int actionIndex; // entry of the action list (17 for the four SMPTE items)
    std::vector<const char*> rows;
    std::vector<DefaultParam> defaults;
};

struct WipeName {
    int32_t code;
    const char* name;
};

constexpr int kItemCount = 21;
constexpr int kActionCount = 18;
constexpr int32_t kDurationDefault = 2;

const std::vector<RowDef>& rows();
const std::vector<ItemDef>& items();
// The 18 action texts; entry 17 serves all four SMPTE items.
std::span<const char16_t* const> actions();
// The wipe names of a mask group (1 to 4), in the order of its row's list.
std::span<const WipeName> wipeGroup(int group);
// The group a wipe code belongs to: 1 (1…74), 2 (101…131), 3 (201…264), 4 (anything else).
int wipeGroupOf(int32_t code);
// All 134 pairs (the transition effects' table of standard wipes), name → code, ordered byte by byte.
std::map<std::string, int32_t> wipeNameTable();

} // namespace transfer
