// Data sources and data links: what controls are told, and when.
#include <QSignalSpy>

#include "tests/dataaccess/dataset/DataSetTestSupport.h"

namespace calvora {
namespace {

// Every test starts from a closed data set of five rows, with the source bound to it and the
// recording link bound to the source, so the first notice a test sees is the one its own Open
// causes.
class DataLinkTest : public DataSetFixture {
 protected:
  void SetUp() override {
    Fill(5);
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
  }
  // Hands over what the link has logged and leaves the log empty, so each check sees only the
  // notices sent since the previous Take.
  std::vector<std::string> Take() { return std::exchange(link.log, {}); }

  TDataSource source;
  TRecordingLink link;
};

// The cases run in order on one data set, so each starts where the one before it stopped. Open
// lands on ID 1. Next goes to 2 and MoveBy(2) to 4. First then travels back 3 records, and a
// second First has nowhere to go, so it sends nothing. The delete removes ID 1, so a later Locate
// of ID 1 finds nothing and the link hears nothing.
TEST_F(DataLinkTest, NoticesOfEachOperation) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> log;
  } cases[] = {
      {"open", [&] { ds.Open(); }, {"active"}},
      {"next", [&] { ds.Next(); }, {"scrolled 1"}},
      {"move by", [&] { ds.MoveBy(2); }, {"scrolled 2"}},
      {"first", [&] { ds.First(); }, {"scrolled -3"}},
      {"first again", [&] { ds.First(); }, {}},
      {"edit", [&] { ds.Edit(); }, {"editing", "record"}},
      {"set a field", [&] { ds.FieldByName("NAME").SetAsString("X"); }, {"field NAME"}},
      {"post", [&] { ds.Post(); }, {"update data", "not editing", "changed"}},
      {"insert", [&] { ds.Insert(); }, {"editing", "changed"}},
      {"cancel", [&] { ds.Cancel(); }, {"not editing", "changed"}},
      {"delete", [&] { ds.Delete(); }, {"changed"}},
      {"locate", [&] { ds.Locate("ID", TVariant::Integer(4)); }, {"scrolled 2"}},
      {"locate fails", [&] { ds.Locate("ID", TVariant::Integer(1)); }, {}},
      {"filter",
       [&] {
         ds.SetFilter("ID > 3");
         ds.SetFiltered(true);
       },
       {"changed"}},
      {"refresh", [&] { ds.Refresh(); }, {"changed"}},
      {"close", [&] { ds.Close(); }, {"inactive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    // A failed comparison carries the case's name from SCOPED_TRACE, and Take clears the log
    // before the next case runs.
    EXPECT_EQ(Take(), c.log);
  }
}

// DisableControls counts its calls, and only the matching EnableControls sends anything. The Next,
// Edit, field change and Post made while disabled arrive as one "changed" rather than one notice
// apiece.
TEST_F(DataLinkTest, DisableControlsHoldsNoticesBack) {
  ds.Open();
  Take();
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("X");
  ds.Post();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_TRUE(Take().empty()) << "calls nest";
  ds.EnableControls();
  EXPECT_EQ(Take(), (std::vector<std::string>{"changed"}));
  ds.DisableControls();
  ds.Edit();  // the state changed meanwhile
  ds.EnableControls();
  // The state differs from the state at DisableControls, so the link first hears "editing" and
  // then the summary "changed".
  EXPECT_EQ(Take(), (std::vector<std::string>{"editing", "changed"}));
  ds.DisableControls();
  ds.EnableControls();
  EXPECT_TRUE(Take().empty()) << "nothing happened, nothing to tell";
  ds.EnableControls();  // one too many does no harm
  ds.Next();
  // The extra EnableControls before this did not stop notices, so Next reaches the link at once.
  EXPECT_FALSE(Take().empty());
}

// Disabling the source turns its links inactive and holds back the data set's notices until it is
// enabled again.
TEST_F(DataLinkTest, SourcesAndLinksComeAndGo) {
  ds.Open();
  Take();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(source.State(), dsBrowse);
  QSignalSpy stateSpy(&source, &TDataSource::StateChanged);
  QSignalSpy dataSpy(&source, &TDataSource::DataChanged);
  source.SetEnabled(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"inactive"}));
  ds.Next();
  EXPECT_TRUE(Take().empty());
  source.SetEnabled(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"active"}));
  ds.Next();
  // Between the spies' creation and here come two SetEnabled calls and two Next calls. Only one
  // DataChanged is expected, because the Next made while disabled does not count.
  EXPECT_EQ(stateSpy.count(), 2);
  EXPECT_EQ(dataSpy.count(), 1);
  {
    TRecordingLink second;
    second.SetDataSource(&source);
    EXPECT_TRUE(second.Active());
  }  // a destroyed link leaves its source
  // With the second link gone, the source keeps serving the first; Take throws away the scroll
  // notice.
  ds.Next();
  Take();
  {
    TMemDataSet other;
    // A source whose new data set is closed makes its links inactive.
    source.SetDataSet(&other);
    EXPECT_EQ(Take(), (std::vector<std::string>{"inactive"}));
    other.Data().AddField("A", dtInteger);
    other.Open();
    EXPECT_EQ(Take(), (std::vector<std::string>{"active"}));
  }  // a destroyed data set leaves the source empty
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  // `ds` is no longer the source's data set, so its Next adds nothing. The single "inactive" was
  // logged when `other` was destroyed.
  ds.Next();
  EXPECT_EQ(Take(), (std::vector<std::string>{"inactive"}));
  auto owned = std::make_unique<TDataSource>();
  owned->SetDataSet(&ds);
  link.SetDataSource(owned.get());
  EXPECT_TRUE(link.Active());
  // Destroying a source that a link still uses detaches the link, as the next checks show.
  owned.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
}

// With AutoEdit off, Edit on the link returns false and does not touch the state. With it on, Edit
// on the link puts the data set into edit. A read-only data set also makes Edit return false.
TEST_F(DataLinkTest, LinkEditFollowsAutoEdit) {
  ds.Open();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds.State(), dsBrowse);
  source.SetAutoEdit(true);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  ds.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
}

// Post calls UpdateData on every link before writing the record, so the value a link holds ends up
// in the posted record.
TEST_F(DataLinkTest, PostAsksTheLinksForTheirValuesFirst) {
  class Writer : public TDataLink {
   protected:
    void UpdateData() override { DataSet()->FieldByName("NAME").SetAsString("typed"); }
  } writer;
  writer.SetDataSource(&source);
  ds.Open();
  ds.Edit();
  ds.Next();  // the value the control holds counts as a change: it is posted
  // Goes back to record 1 to read what the Next posted there.
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "typed");
}

}  // namespace
}  // namespace calvora
