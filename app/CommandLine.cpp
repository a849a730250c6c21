/*
 * Decides between the window and a merge without one: no arguments means the window, a lone --help
 * or -h prints the help, and otherwise --merge and --output must each appear once. A merge reads
 * the two input files at the same time on two threads, joins them with MergeFiles, saves the
 * result and then prints one record summary per file. Exit code 0 means done, 2 means bad
 * arguments and 1 means an Exception while reading, merging or saving.
 */
#include "app/CommandLine.h"

#include <exception>
#include <thread>

#include "app/LineList.h"
#include "app/MergeFiles.h"
#include "platform/Exception.h"

namespace calvora {
namespace {

// Printed to out for --help, and to err after every argument error.
const char kHelp[] =
    "Calvora - Utilità di accodamento file 770\n"
    "\n"
    "Uso:\n"
    "  calvora                                     apre la finestra del programma\n"
    "  calvora --merge VANTOR QUELDA --output OUT  unisce i due file senza finestra\n"
    "  calvora --help                              mostra questo aiuto\n"
    "\n"
    "Con --merge il file 770 di Vantor (VANTOR) e quello di Quelda (QUELDA) vengono\n"
    "uniti nel file 770 completo OUT, come con \"Esegui\" e \"Salva Risultato\"\n"
    "nella finestra. Per ogni file viene stampato il numero di record di ogni tipo.\n"
    "Se un file non si può leggere o scrivere, il messaggio di errore compare su\n"
    "stderr, non viene scritto nulla e il programma termina con codice diverso da 0.\n";

// One summary line: the total, then the count of each letter type A to Z in order, all other first
// bytes as "altri" and empty lines as "vuote", skipping zeros. Lines "A1", "A2", "J1" and "" give
// "... 4 record (A 2, J 1, vuote 1)"; an empty list gets no parentheses.
std::string Summary(const char* role, const std::string& path, const LineList& lines) {
  const RecordCounts counts = CountRecords(lines);
  std::string text =
      std::string(role) + " " + path + ": " + std::to_string(lines.Count()) + " record";
  std::string detail;
  auto item = [&detail](const std::string& name, size_t count) {
    if (count == 0) return;
    detail += (detail.empty() ? "" : ", ") + name + " " + std::to_string(count);
  };
  size_t others = 0;
  for (int c = 0; c < 256; ++c) {
    if (c >= 'A' && c <= 'Z')
      item(std::string(1, static_cast<char>(c)), counts[c]);
    else
      others += counts[c];
  }
  item("altri", others);
  item("vuote", counts[256]);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

void Load(FileSystem& fs, const std::string& name, LineList& lines) {
  const auto path = std::filesystem::u8path(name);
  // A missing input is an error here: unlike the window, nobody sees the
  // pane that would silently keep its old content.
  if (!fs.FileExists(path)) throw EFOpenError("Cannot open file " + name);
  // The lists live only for this run, so the files are mapped.
  lines.LoadFromFile(fs, path, LineList::Load::kMap);
}

// The two files are independent, so the Quelda file is read on a second
// thread while this one reads the Vantor file. A Vantor error is reported
// first, as reading them one after the other would.
void LoadBoth(FileSystem& fs, const std::string& vantor, LineList& vantorLines,
              const std::string& quelda, LineList& queldaLines) {
  // An exception cannot leave the thread's function without ending the program, so it is caught
  // there and kept to be rethrown here.
  std::exception_ptr queldaError;
  std::thread reader([&] {
    try {
      Load(fs, quelda, queldaLines);
    } catch (...) {
      queldaError = std::current_exception();
    }
  });
  std::exception_ptr vantorError;
  try {
    Load(fs, vantor, vantorLines);
  } catch (...) {
    vantorError = std::current_exception();
  }
  // Joined before any rethrow: the thread uses this function's references, and a std::thread
  // destroyed while still joinable ends the program.
  reader.join();
  if (vantorError) std::rethrow_exception(vantorError);
  if (queldaError) std::rethrow_exception(queldaError);
}

}  // namespace

std::optional<int> RunCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err, FileSystem& fs) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kHelp;
    return 0;
  }
  std::string vantor, quelda, output;
  bool merge = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // --merge takes the next two arguments as the paths, whatever they are; with fewer left, or on
    // a second --merge, it is reported as invalid. The two options may come in either order.
    if (args[i] == "--merge" && i + 2 < args.size() && !merge) {
      merge = true;
      vantor = args[++i];
      quelda = args[++i];
    } else if (args[i] == "--output" && i + 1 < args.size() && output.empty()) {
      output = args[++i];
    } else {
      err << "Argomento non valido: " << args[i] << "\n\n" << kHelp;
      return 2;
    }
  }
  if (!merge || output.empty()) {
    err << "Con --merge servono due file di ingresso e --output con il file da scrivere.\n\n"
        << kHelp;
    return 2;
  }
  try {
    LineList vantorLines, queldaLines, result;
    LoadBoth(fs, vantor, vantorLines, quelda, queldaLines);
    MergeFiles(vantorLines, queldaLines, result);
    result.SaveToFile(fs, std::filesystem::u8path(output));
    // Printed only after the save has succeeded, so a failure leaves out empty.
    out << Summary("Vantor   ", vantor, vantorLines) << '\n'
        << Summary("Quelda   ", quelda, queldaLines) << '\n'
        << Summary("Risultato", output, result) << '\n';
    return 0;
  } catch (const Exception& error) {
    err << error.Message() << '\n';
    return 1;
  }
}

}  // namespace calvora
