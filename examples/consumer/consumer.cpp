// Prints the rows of a query with one parameter, tab-separated:
//   calvora-consumer USER/PASSWORD@SERVER "SELECT ... WHERE PRICE >= :MINPRICE" 10
#include <iostream>

#include "dataaccess/ora/OraQuery.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: calvora-consumer USER/PASSWORD@SERVER SQL VALUE\n";
    return 2;
  }
  try {
    calvora::TOraSession session;
    session.SetConnectPrompt(false);
    session.SetConnectString(argv[1]);
    calvora::TOraQuery query;
    query.SetSession(&session);
    query.SetSQL(argv[2]);
    query.Params()[0].SetAsString(argv[3]);  // the first :NAME of the text
    for (query.Open(); !query.Eof(); query.Next()) {
      for (int i = 0; i < query.FieldCount(); ++i)
        std::cout << (i ? "\t" : "") << query.Fields(i).AsString();
      std::cout << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
