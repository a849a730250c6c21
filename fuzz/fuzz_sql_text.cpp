// The clause operations and the macro and bind scans on SQL text. The first
// byte picks the operation; the part before the next 0xFF byte is its
// argument (a condition, a field list, macro values); the rest is the SQL.
#include <string>

#include "dataaccess/sql/BindScan.h"
#include "dataaccess/sql/Macros.h"
#include "dataaccess/sql/SqlClauses.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"

using namespace calvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t operation = input.Byte();
  const std::string argument(input.Part());
  const std::string sql(input.Rest());
  try {
    switch (operation % 8) {
      case 0:
        InsertCondition(sql, argument);
        break;
      case 1:
        RemoveWhereClause(sql);
        break;
      case 2:
        ReplaceOrderClause(sql, argument);
        break;
      case 3: {
        const std::string order = ReadOrderClause(sql);
        fuzz::Check(order.size() <= sql.size(), "the order clause is part of the text");
        break;
      }
      case 4: {
        TTablesInfo tables;
        const int count = ReadTableRefs(sql, tables);
        fuzz::Check(count >= 0 && count <= kMaxTableRefs, "at most the table limit");
        break;
      }
      case 5: {
        TMacros macros;
        macros.ScanMacros(sql);
        for (int i = 0; i < macros.Count(); ++i) {
          macros[i].SetValue(argument);
          macros[i].SetActive((operation >> 3) & (1 << (i % 5)));
        }
        std::string text = sql;
        macros.ApplyMacros(text);
        break;
      }
      case 6: {
        for (const TBindName& bind : ScanBinds(sql.c_str()))
          fuzz::Check(!bind.name.empty() || bind.quoted, "a bind has a name");
        break;
      }
      case 7: {
        TMacros macros;
        macros.ReadData(argument);
        break;
      }
    }
  } catch (const Exception&) {
    // Text the lexer cannot read, a missing macro, too many tables: errors.
  }
  return 0;
}
