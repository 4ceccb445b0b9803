// The builtins that compiled code calls as runtime functions directly.
#include <gtest/gtest.h>

#include <set>

#include "builtins/names.hpp"
#include "compiler/jit/builtin_table.hpp"

namespace kest::jit {
namespace {

// Every row of the name table must resolve by exact name, and asking for a direct form with two
// arguments must succeed exactly when the row is marked direct; the direct row found must carry
// the row's own id.
TEST(JitBuiltinTable, EveryDirectNameHasItsForm) {
  std::set<BuiltinId> ids;
  for (const BuiltinNameRow& row : all_builtin_names()) {
    const BuiltinMatch* match = find_builtin_exact(row.name);
    ASSERT_NE(match, nullptr) << row.name;
    const DirectBuiltinRow* direct = find_direct_builtin(*match, 2);
    EXPECT_EQ(direct != nullptr, row.direct) << row.name;
    if (direct == nullptr) continue;
    EXPECT_EQ(direct->id, row.id) << row.name;
    ids.insert(row.id);
  }
  // The set drops repeats, so this counts distinct ids among the direct rows, not the direct rows
  // themselves.
  EXPECT_EQ(ids.size(), 13u);
}

TEST(JitBuiltinTable, FormsAndLeastArgumentCounts) {
  struct Case {
    const char* name;
    std::size_t args;
    bool direct;
    DirectBuiltin form;
  };
  // The args value is the number of arguments at the call. list_push has no direct form with 1
  // argument but has one with 2, so a form needs a least count. print and sqrt are direct even
  // with 0 arguments.
  const Case cases[] = {
      {"print", 0, true, DirectBuiltin::Print},
      {"พิมพ์", 3, true, DirectBuiltin::Print},
      {"출력", 1, false, {}},  // another name of println: the generic call
      {"sinus", 1, false, {}},
      {"sqrt", 0, true, DirectBuiltin::Sqrt},
      {"ความยาว", 1, true, DirectBuiltin::Length},
      {"str_len", 1, true, DirectBuiltin::Length},
      {"list_push", 1, false, {}},
      {"list_push", 2, true, DirectBuiltin::ListPush},
      {"要素取得", 1, false, {}},
      {"要素取得", 3, true, DirectBuiltin::ListGet},
      {"経過時間", 0, true, DirectBuiltin::Clock},
      {"max", 2, false, {}},
  };
  for (const Case& c : cases) {
    const BuiltinMatch* match = find_builtin_exact(c.name);
    ASSERT_NE(match, nullptr) << c.name;
    const DirectBuiltinRow* row = find_direct_builtin(*match, c.args);
    // ASSERT stops the whole test at the first case whose lookup disagrees, so the form check
    // below never reads a null row.
    ASSERT_EQ(row != nullptr, c.direct) << c.name << " with " << c.args;
    if (row != nullptr) {
      EXPECT_EQ(row->builtin, c.form) << c.name;
    }
  }
}

}  // namespace
}  // namespace kest::jit
