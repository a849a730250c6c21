// Changes of a query data set carried to the server over the stand-in
// client library: generated and given statements, keys, sequences, locks,
// cached updates applied in one transaction, large objects.
#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/storage/MemData.h"
#include "testing/ErrorOf.h"
#include "testing/StandIn.h"
#include "testing/Transport.h"

namespace calvora {
namespace {

using testing::ErrorCodeOf;
using testing::MessageOf;
using testing::TStandInDatabase;
using testing::TTransport;
using testing::TTransportKind;

// Fixture: four CLIENTI rows, IDs 1 to 4, two of them in Trento. The query on them is keyed by ID
// and not opened yet.
class UpdateTest : public ::testing::TestWithParam<TTransportKind> {
 protected:
  UpdateTest() : transport_(GetParam(), db_) {
    db_.Exec(
        "CREATE TABLE CLIENTI(ID NUMBER(9) NOT NULL PRIMARY KEY, NOME VARCHAR2(30) NOT NULL,"
        " CITTA VARCHAR2(30), STATO CHAR(1) DEFAULT 'A');"
        "INSERT INTO CLIENTI VALUES(1, 'Rossi', 'Bolzano', 'A');"
        "INSERT INTO CLIENTI VALUES(2, 'Bianchi', 'Trento', 'A');"
        "INSERT INTO CLIENTI VALUES(3, 'Verdi', 'Merano', 'A');"
        "INSERT INTO CLIENTI VALUES(4, 'Neri', 'Trento', 'A');");
    transport_.Attach(session_);
    query_.SetSession(&session_);
    query_.SetSQL("SELECT ID, NOME, CITTA, STATO FROM CLIENTI ORDER BY ID");
    query_.SetKeyFields("ID");
  }

  // IFNULL shows a null CITTA as "-". The inner ORDER BY keeps GROUP_CONCAT in ID order.
  std::string Rows() {
    return db_.Value(
        "SELECT GROUP_CONCAT(ID || ':' || NOME || ':' || IFNULL(CITTA, '-'), ' ') FROM "
        "(SELECT * FROM CLIENTI ORDER BY ID)");
  }

  // A failed Locate ends only this helper, not the calling test; the test goes on after the
  // failure is recorded.
  void GoTo(int id) { ASSERT_TRUE(query_.Locate("ID", TVariant::Integer(id))); }

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
  TOraQuery query_;
};

TEST_P(UpdateTest, APostedEditChangesExactlyThatRow) {
  std::vector<std::string> statements;
  // Records the text of each generated statement just before it runs.
  query_.BeforeUpdateExecute = [&](TDataSet&, TStatementKind, TOCICommand& c) {
    statements.push_back(c.SQL());
  };
  query_.Open();
  GoTo(2);
  query_.Edit();
  query_.FieldByName("CITTA").SetAsString("Rovereto");
  query_.Post();
  EXPECT_EQ(Rows(), "1:Rossi:Bolzano 2:Bianchi:Rovereto 3:Verdi:Merano 4:Neri:Trento");
  // Only the changed field, found by the key.
  EXPECT_EQ(statements, std::vector<std::string>{
                            "UPDATE CLIENTI\rSET\r  CITTA = :CITTA\rWHERE\r  ID = :OLD_ID"});
  EXPECT_EQ(query_.FieldByName("CITTA").AsString(), "Rovereto");
}

TEST_P(UpdateTest, WithoutKeyFieldsTheRowIsFoundByRowIdOrByItsOldValues) {
  query_.SetKeyFields("");
  // With ROWID in the select list, the edited row is found by its ROWID.
  query_.SetSQL("SELECT ROWID, ID, NOME, CITTA FROM CLIENTI ORDER BY ID");
  query_.Open();
  GoTo(3);
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Verdini");
  query_.Post();
  query_.Close();
  // Without ROWID or key fields, the row is found by the old values of all its fields.
  query_.SetSQL("SELECT ID, NOME, CITTA FROM CLIENTI ORDER BY ID");
  query_.Open();
  GoTo(1);
  query_.Edit();
  query_.FieldByName("CITTA").Clear();
  query_.Post();
  GoTo(1);
  query_.Edit();
  // After the previous post CITTA is null, so the generated WHERE has to test CITTA IS NULL,
  // because "= NULL" would match no row.
  query_.FieldByName("NOME").SetAsString("Rossini");  // CITTA IS NULL finds it
  query_.Post();
  EXPECT_EQ(Rows(), "1:Rossini:- 2:Bianchi:Trento 3:Verdini:Merano 4:Neri:Trento");
}

TEST_P(UpdateTest, InsertAndDeleteReachTheTable) {
  query_.Open();
  query_.Append();
  query_.FieldByName("ID").SetAsInteger(5);
  query_.FieldByName("NOME").SetAsString("Gialli");
  query_.Post();
  GoTo(2);
  query_.Delete();
  // Row 2 is gone and row 5 is appended with no CITTA, shown as "-".
  EXPECT_EQ(Rows(), "1:Rossi:Bolzano 3:Verdi:Merano 4:Neri:Trento 5:Gialli:-");
  // The server's default reaches the record with a refresh after insert.
  EXPECT_EQ(db_.Value("SELECT STATO FROM CLIENTI WHERE ID = 5"), "A");
}

TEST_P(UpdateTest, RefreshAfterInsertBringsTheServersValues) {
  query_.SetRefreshMode(rmAlways);
  // rmAlways combines the after-insert and after-update refresh flags.
  EXPECT_EQ(query_.RefreshOptions(), unsigned{roAfterInsert | roAfterUpdate});
  query_.SetRefreshMode(rmAfterInsert);
  query_.Open();
  query_.Append();
  query_.FieldByName("ID").SetAsInteger(6);
  query_.FieldByName("NOME").SetAsString("Blu");
  query_.Post();
  // STATO was never set on the record; its value is the column default, read back by the refresh
  // after the insert.
  EXPECT_EQ(query_.FieldByName("STATO").AsString(), "A");
}

TEST_P(UpdateTest, AKeySequenceNumbersNewRecords) {
  session_.Connect();
  session_.ExecSQL("CREATE SEQUENCE SEQ_CLIENTI START WITH 100");
  query_.SetKeySequence("SEQ_CLIENTI");
  query_.Open();
  // At the post.
  query_.Append();
  query_.FieldByName("NOME").SetAsString("Primo");
  query_.Post();
  // In the default mode the sequence is read at Post, giving its first value, 100.
  EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 100);
  // At the insert: the key is there while the user types.
  query_.SetSequenceMode(smInsert);
  query_.Append();
  // With smInsert the next value, 101, is in the field right after Append.
  EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 101);
  query_.FieldByName("NOME").SetAsString("Secondo");
  query_.Post();
  EXPECT_EQ(db_.Value("SELECT GROUP_CONCAT(NOME) FROM CLIENTI WHERE ID >= 100"), "Primo,Secondo");
}

TEST_P(UpdateTest, GivenStatementsTakeOldValuesByName) {
  query_.SetSQLUpdate(
      "UPDATE CLIENTI SET NOME = :NOME || ' (' || :OLD_NOME || ')' WHERE ID = :OLD_ID");
  query_.Open();
  GoTo(4);
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Nerini");
  query_.Post();
  EXPECT_EQ(db_.Value("SELECT NOME FROM CLIENTI WHERE ID = 4"), "Nerini (Neri)");
}

TEST_P(UpdateTest, StrictUpdateRefusesAKeyOfTwoRows) {
  // CITTA as the key matches both ID 2 and ID 4.
  query_.SetKeyFields("CITTA");
  query_.Open();
  GoTo(2);  // Trento, as is 4
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("X");
  EXPECT_EQ(MessageOf([&] { query_.Post(); }),
            "Update failed: the statement found 2 records instead of one");
  // The record stays in edit with the user's value, so they can correct it and post again.
  EXPECT_EQ(query_.State(), dsEdit);
  EXPECT_EQ(query_.FieldByName("NOME").AsString(), "X");  // the typing is kept
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM CLIENTI WHERE NOME = 'X'"), "0");
  query_.Cancel();
  // Without StrictUpdate both rows change.
  query_.OptionsDS().SetStrictUpdate(false);
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("X");
  query_.Post();
  // Without the check, the same WHERE changes both Trento rows.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM CLIENTI WHERE NOME = 'X'"), "2");
}

TEST_P(UpdateTest, OptimisticLockingFindsARowChangedMeanwhile) {
  query_.SetLockMode(lmOptimistic);
  query_.Open();
  GoTo(1);
  // The row changes in the table after the query read it.
  db_.Exec("UPDATE CLIENTI SET CITTA = 'Bressanone' WHERE ID = 1");
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Rossini");
  // The post compares against the row as read, sees the difference and refuses without writing.
  EXPECT_EQ(MessageOf([&] { query_.Post(); }), "Record was changed by another user");
  EXPECT_EQ(db_.Value("SELECT NOME FROM CLIENTI WHERE ID = 1"), "Rossi");
  query_.Cancel();
  db_.Exec("DELETE FROM CLIENTI WHERE ID = 1");
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Rossini");
  // A row that is gone gets a different message from a row that was changed.
  EXPECT_EQ(MessageOf([&] { query_.Post(); }), "Record was deleted by another user");
}

TEST_P(UpdateTest, PessimisticLockingChecksTheRowAtEdit) {
  query_.SetLockMode(lmPessimistic);
  query_.Open();
  GoTo(3);
  db_.Exec("DELETE FROM CLIENTI WHERE ID = 3");
  // Pessimistic locking checks the row at Edit, so the deletion is found before anything is typed.
  // The query stays in browse.
  EXPECT_EQ(MessageOf([&] { query_.Edit(); }), "Record was deleted by another user");
  EXPECT_EQ(query_.State(), dsBrowse);
  GoTo(2);
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Bianchini");
  query_.Post();
  EXPECT_EQ(db_.Value("SELECT NOME FROM CLIENTI WHERE ID = 2"), "Bianchini");
}

TEST_P(UpdateTest, ReadOnlyAndLocalUpdateKeepTheServerOutOfIt) {
  query_.SetReadOnly(true);
  query_.Open();
  // Passes on any message other than "(no error)", so it checks only that Edit on a read-only
  // query raises an error.
  EXPECT_NE(MessageOf([&] { query_.Edit(); }), "(no error)");
  query_.Close();
  query_.SetReadOnly(false);
  query_.SetLocalUpdate(true);
  query_.Open();
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("Solo qui");
  query_.Post();
  EXPECT_EQ(query_.FieldByName("NOME").AsString(), "Solo qui");
  // LocalUpdate changes only the record in memory; the table keeps "Rossi".
  EXPECT_EQ(db_.Value("SELECT NOME FROM CLIENTI WHERE ID = 1"), "Rossi");
}

TEST_P(UpdateTest, HandlersDecideOnErrorsAndMayCarryAChangeThemselves) {
  query_.Open();
  int calls = 0;
  query_.OnUpdateError = [&](TDataSet&, const std::exception&, TMemData::TUpdateKind,
                             TUpdateAction& action) {
    ++calls;
    // The first failure is retried and the second aborted, which raises EAbort.
    action = calls == 1 ? uaRetry : uaAbort;
  };
  query_.Edit();
  // ID 2 belongs to another row, so the update breaks the primary key on each try.
  query_.FieldByName("ID").SetAsInteger(2);  // the key of another row
  EXPECT_THROW(query_.Post(), EAbort);
  EXPECT_EQ(calls, 2);
  query_.Cancel();

  std::vector<TMemData::TUpdateKind> carried;
  query_.OnUpdateError = nullptr;
  query_.OnUpdateRecord = [&](TDataSet&, TMemData::TUpdateKind kind, TUpdateAction& action) {
    carried.push_back(kind);
    // uaApplied tells the query the handler carried the change itself, so no DELETE is sent: the
    // table keeps all four rows.
    action = uaApplied;
  };
  query_.Delete();
  EXPECT_EQ(carried, std::vector<TMemData::TUpdateKind>{TMemData::ukDelete});
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM CLIENTI"), "4");
}

TEST_P(UpdateTest, AnUpdateObjectGivesTheStatements) {
  TOraUpdateSQL statements;
  // Only ModifySQL is given; the UPPER in it shows this statement was used instead of a generated
  // one.
  statements.ModifySQL = "UPDATE CLIENTI SET CITTA = UPPER(:CITTA) WHERE ID = :OLD_ID";
  query_.SetUpdateObject(&statements);
  query_.Open();
  query_.Edit();
  query_.FieldByName("CITTA").SetAsString("bolzano");
  query_.Post();
  EXPECT_EQ(db_.Value("SELECT CITTA FROM CLIENTI WHERE ID = 1"), "BOLZANO");
}

TEST_P(UpdateTest, ReturnParamsBringValuesBack) {
  query_.OptionsDS().SetReturnParams(true);
  query_.SetSQLUpdate(
      "UPDATE CLIENTI SET NOME = UPPER(:NOME) WHERE ID = :OLD_ID RETURNING NOME INTO :NOME");
  query_.Open();
  query_.Edit();
  query_.FieldByName("NOME").SetAsString("rossi");
  query_.Post();
  EXPECT_EQ(query_.FieldByName("NOME").AsString(), "ROSSI");
}

class CachedUpdateTest : public UpdateTest {
 protected:
  // Three changes, the insert last: an edit, a delete, an insert.
  void ThreeChanges(int newId) {
    query_.SetCachedUpdates(true);
    query_.Open();
    GoTo(1);
    query_.Edit();
    query_.FieldByName("CITTA").SetAsString("Bressanone");
    query_.Post();
    GoTo(3);
    query_.Delete();
    query_.Append();
    query_.FieldByName("ID").SetAsInteger(newId);
    query_.FieldByName("NOME").SetAsString("Viola");
    query_.Post();
    GoTo(2);
  }
  // The table as the fixture creates it.
  const char* const kBefore = "1:Rossi:Bolzano 2:Bianchi:Trento 3:Verdi:Merano 4:Neri:Trento";
};

TEST_P(CachedUpdateTest, ChangesWaitUntilTheyAreApplied) {
  ThreeChanges(7);
  // Cached changes stay in the query until ApplyUpdates.
  EXPECT_EQ(Rows(), kBefore);
  EXPECT_TRUE(query_.UpdatesPending());
  query_.ApplyUpdates();
  query_.CommitUpdates();
  // CommitUpdates clears the pending changes once they are applied.
  EXPECT_FALSE(query_.UpdatesPending());
  EXPECT_EQ(Rows(), "1:Rossi:Bressanone 2:Bianchi:Trento 4:Neri:Trento 7:Viola:-");
}

TEST_P(CachedUpdateTest, AConstraintErrorAtTheThirdChangeLeavesNothingHalfWritten) {
  // ID 4 is already taken, so the insert, which is the third change, breaks the key.
  ThreeChanges(4);                                            // the key of Neri
  EXPECT_EQ(ErrorCodeOf([&] { query_.ApplyUpdates(); }), 1);  // ORA-00001
  // The edit and the delete that came before it are undone with the failed insert.
  EXPECT_EQ(Rows(), kBefore);
  EXPECT_TRUE(query_.UpdatesPending());
  EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 2);  // where the user was
  // Mended, the changes go through.
  ASSERT_TRUE(query_.Locate("NOME", TVariant::String("Viola")));
  query_.Edit();
  // A free key mends the cached insert; the other two changes are still pending and go with it.
  query_.FieldByName("ID").SetAsInteger(8);
  query_.Post();
  query_.ApplyUpdates();
  query_.CommitUpdates();
  EXPECT_EQ(Rows(), "1:Rossi:Bressanone 2:Bianchi:Trento 4:Neri:Trento 8:Viola:-");
}

TEST_P(CachedUpdateTest, ALostConnectionAtTheThirdChangeKeepsEveryChange) {
  ThreeChanges(7);
  // Connected first, so the connect's own transport calls are not counted by FailAfter.
  session_.Connect();
  // The commit that opens the transaction, its id, then the three statements.
  transport_.FailAfter(5, 3113);
  EXPECT_EQ(ErrorCodeOf([&] { query_.ApplyUpdates(); }), 3113);
  EXPECT_FALSE(session_.Connected());
  EXPECT_EQ(Rows(), kBefore);
  // The query stays open with its changes pending after the lost connection, so the next
  // ApplyUpdates connects again and sends them all.
  EXPECT_TRUE(query_.Active());
  EXPECT_TRUE(query_.UpdatesPending());
  EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 2);
  // Connected again, they all go through.
  query_.ApplyUpdates();
  query_.CommitUpdates();
  EXPECT_EQ(Rows(), "1:Rossi:Bressanone 2:Bianchi:Trento 4:Neri:Trento 7:Viola:-");
}

TEST_P(UpdateTest, ALongValueGoesInPieces) {
  db_.Exec("CREATE TABLE NOTE(ID NUMBER(9), TESTO LONG);");
  std::string text;
  while (text.size() < 300000)
    text += "nota " + std::to_string(text.size()) + "\n";
  TOraQuery insert;
  insert.SetSession(&session_);
  insert.SetSQL("INSERT INTO NOTE VALUES(1, :TESTO)");
  // As an input memo, the value is bound as a LONG parameter.
  insert.ParamByName("TESTO").SetDataType(ftMemo);
  insert.ParamByName("TESTO").SetParamType(ptInput);
  insert.ParamByName("TESTO").SetAsString(text);
  if (transport_.Net()) {
    // The network transport does not give pieces of a parameter; a long
    // value still reads back whole.
    EXPECT_EQ(MessageOf([&] { insert.Execute(); }), "Function is not supported");
    db_.Exec("INSERT INTO NOTE VALUES(1, '" + text + "')");
  } else {
    insert.Execute();
  }
  // The length is read through db_, so it shows what the server stored.
  EXPECT_EQ(db_.Value("SELECT LENGTH(TESTO) FROM NOTE"), std::to_string(text.size()));
  TOraQuery select;
  select.SetSession(&session_);
  select.SetSQL("SELECT TESTO FROM NOTE");
  select.Open();
  std::string back = select.FieldByName("TESTO").AsString();
  EXPECT_EQ(back.size(), text.size());
  // Compared as a whole string after the size check, so a mismatch does not print hundreds of
  // kilobytes.
  EXPECT_TRUE(back == text);
}

TEST_P(UpdateTest, ABlockThatOpensACursorIsOpenedAsAQuery) {
  TOraQuery query;
  query.SetSession(&session_);
  query.SetSQL("begin open :C for SELECT ID, NOME FROM CLIENTI WHERE ID > :FROM ORDER BY ID; end;");
  // C is the cursor the block opens; as an output cursor parameter, it makes Open treat the block
  // as a query.
  query.ParamByName("C").SetDataType(ftCursor);
  query.ParamByName("C").SetParamType(ptOutput);
  query.ParamByName("FROM").SetAsInteger(2);
  query.Open();
  std::vector<std::string> names;
  for (; !query.Eof(); query.Next())
    names.push_back(query.FieldByName("NOME").AsString());
  // FROM 2 gives IDs 3 and 4, in ID order.
  EXPECT_EQ(names, (std::vector<std::string>{"Verdi", "Neri"}));
  query.Close();
  query.ParamByName("FROM").SetAsInteger(3);
  // Reopening runs the block again with the new FROM, which leaves only ID 4.
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
}

TEST_P(UpdateTest, AMegabyteClobIsWrittenAndReadBackByteForByte) {
  db_.Exec(
      "CREATE TABLE DOC(ID NUMBER(9) PRIMARY KEY, TESTO CLOB, DATI BLOB);"
      "INSERT INTO DOC VALUES(1, NULL, NULL);");
  std::string text;
  // Over 1 << 20 = 1048576 bytes of text, with CR LF line ends that must come back unchanged.
  for (int i = 0; text.size() < (1 << 20); ++i)
    text += "riga " + std::to_string(i) + " \x87 àèì\r\n";
  std::string bytes;
  // 4096 bytes, every value from 0 to 255 sixteen times, so no byte value is left out.
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>(i % 256);
  TOraQuery docs;
  docs.SetSession(&session_);
  docs.SetSQL("SELECT ID, TESTO, DATI FROM DOC");
  docs.SetKeyFields("ID");
  docs.Open();
  docs.Edit();
  docs.FieldByName("TESTO").SetAsString(text);
  docs.FieldByName("DATI").SetValue(TVariant::Bytes(bytes));
  if (transport_.Net()) {
    // LOB values go as temporary LOBs, which the network transport does
    // not make; what the server holds is read back in pieces all the same.
    EXPECT_EQ(MessageOf([&] { docs.Post(); }), "Function is not supported");
    docs.Cancel();
    // toHex turns the bytes into a hexadecimal literal, so the BLOB is written without binding.
    db_.Exec("UPDATE DOC SET TESTO = '" + text + "', DATI = X'" +
             QByteArray::fromStdString(bytes).toHex().toStdString() + "'");
  } else {
    docs.Post();
  }
  docs.Close();
  docs.Open();
  std::string textBack = docs.FieldByName("TESTO").AsString();
  EXPECT_EQ(textBack.size(), text.size());
  EXPECT_TRUE(textBack == text);
  // The BLOB is compared through Text(), byte for byte.
  EXPECT_TRUE(docs.FieldByName("DATI").Value().Text() == bytes);
}

INSTANTIATE_TEST_SUITE_P(Transports, UpdateTest,
                         ::testing::Values(TTransportKind::kStandIn, TTransportKind::kNet),
                         [](const auto& info) {
                           // Gives instance names ending in /StandIn or /Net.
                           return info.param == TTransportKind::kNet ? "Net" : "StandIn";
                         });
// The cached tests run under both transports as well.
INSTANTIATE_TEST_SUITE_P(Transports, CachedUpdateTest,
                         ::testing::Values(TTransportKind::kStandIn, TTransportKind::kNet),
                         [](const auto& info) {
                           return info.param == TTransportKind::kNet ? "Net" : "StandIn";
                         });

}  // namespace
}  // namespace calvora
