// The reference host against hostile input: lines and files beyond the sizes it
// keeps, JSON nested past its depth, numbers in other bases or beyond a double,
// truncated modules, unreadable input and unwritable output, and huge names in
// errors. Each gets one clear error, the right exit status, and a batch goes on
// with its next line.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/json.h"
#include "nodehost/batch.h"
#include "nodehost/commands.h"
#include "nodehost_run.h"

namespace {

using nodehost::Json;
using testing_nodehost::Lines;
using testing_nodehost::Nodehost;
using testing_nodehost::NodehostOn;
using testing_nodehost::Outcome;
using ::testing::HasSubstr;

// No error line, nor answer, quotes a user's text at length.
constexpr std::size_t kReadable = 500;

const std::string kGood = R"({"node": "Real Power", "set": {"Base": 3}})";
const std::string kGoodAnswer = R"({"value":3.0})";

// A request whose "Base" nests arrays so that the whole is `levels` deep.
std::string Nested(int levels) {
  const auto arrays = static_cast<std::size_t>(levels - 2);
  return R"({"node": "Real Power", "set": {"Base": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

// A request padded with spaces to exactly `bytes`.
std::string Padded(std::size_t bytes) {
  std::string line = kGood;
  line.resize(bytes, ' ');
  return line;
}

struct LineCase {
  const char* what;
  std::string line;
  std::string answer;  // a part of the answer line
};

TEST(NodehostHostileBatch, AnswersEachHostileLineOnceAndGoesOn) {
  const std::string huge(1 << 20, 'x');
  const LineCase cases[] = {
      // 212 KB that once overflowed the stack while the request was copied.
      {"deeply nested", R"({"node":"Real Power","set":{"Base":)" + std::string(200000, '['), "nested deeper than 256"},
      {"just too deep", Nested(nodehost::kMaxJsonDepth + 1), "nested deeper than 256"},
      {"as deep as allowed", Nested(nodehost::kMaxJsonDepth), "takes a number, not an array of 1"},
      {"an array", "[1, 2]", "a request is a JSON object, not an array"},
      {"a line at the limit", Padded(nodehost::kMaxLineBytes), kGoodAnswer},
      {"a line beyond it", Padded(nodehost::kMaxLineBytes + 1), "longer than 16 MB"},
      {"a CRLF line at the limit", Padded(nodehost::kMaxLineBytes) + "\r", kGoodAnswer},
      // Too small for a double reads as 0, as typed on the command line.
      {"underflow", R"({"node": "Real Power", "set": {"Base": 1e-400}})", R"({"value":0.0})"},
      {"overflow", R"({"node": "Real Power", "set": {"Base": -1e400}})", R"(\"-1e400\" is too large for a double)"},
      {"bypass too large", R"({"node": "Planet Slope", "context": {"coreBypass": 99999999999}})",
       "a whole number from -2147483648 to 2147483647, not 99999999999"},
      {"bypass not whole", R"({"node": "Planet Slope", "context": {"coreBypass": 1.5}})", "not 1.5"},
      {"bypass as a whole float", R"({"node": "Planet Slope", "context": {"coreBypass": 1.0}})", R"({"value":0.0})"},
      {"a huge node name", R"({"node": ")" + huge + R"("})", R"(unknown node \"xxxxxxxx)"},
      {"a huge key", R"({")" + huge + R"(": 1})", "unknown key"},
      {"a huge unknown output", R"({"node": "Real Power", "output": ")" + huge + R"("})", "unknown output type"},
      {"a huge text that never ends", R"({"node": ")" + huge, "not JSON"},
      // Strict reading: nothing after the value, no NUL, no key twice, no comments.
      {"junk after a NUL", kGood + std::string(1, '\0') + "junk", "not JSON: a NUL byte at line 1, column 43"},
      {"junk after the value", kGood + " x", "not JSON: parse error at line 1, column 44"},
      {"a key given twice", R"({"node": "Real Power", "node": "Slope Ratio"})", R"(the key \"node\" is given twice)"},
      {"a key twice further in", R"({"node": "Real Power", "set": {"Base": 2, "Exponent": 1, "Base": 3}})",
       R"(the key \"Base\" is given twice)"},
      {"the same key in two objects", R"({"node": "Real Power", "set": {"Base": {"node": "Real Power", "set": {"Base": 3}}}})",
       R"({"value":3.0})"},
      {"a comment", kGood + " // three", "not JSON"},
  };
  std::string input;
  for (const LineCase& c : cases) input += c.line + "\n";
  input += kGood + "\n";
  const Outcome run = Nodehost({"batch"}, input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_THAT(lines[i], HasSubstr(cases[i].answer));
    EXPECT_LT(lines[i].size(), kReadable);
  }
  EXPECT_EQ(lines.back(), kGoodAnswer);
}

// Gives `text`, then fails as a device does.
class FailingInput : public std::streambuf {
 public:
  explicit FailingInput(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

 protected:
  int_type underflow() override { throw nodehost::Failure("cannot read request file dev: Input/output error"); }

 private:
  std::string text_;
};

TEST(NodehostHostileBatch, AReadErrorEndsTheBatchWithStatus1AfterTheAnswersSoFar) {
  FailingInput failing(kGood + "\n" + kGood + "\n{\"node\": ");
  std::istream in(&failing);
  std::ostringstream out;
  const Outcome run = NodehostOn({"batch"}, in, out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(out.str(), kGoodAnswer + "\n" + kGoodAnswer + "\n");
  EXPECT_EQ(run.err, "nodehost: cannot read request file dev: Input/output error\n");
}

// The same numbers typed for eval and given to batch: one rule.
TEST(NodehostHostileNumbers, EvalAndBatchReadNumbersAlike) {
  const std::pair<const char*, const char*> numbers[] = {
      {"1e-400", "0"}, {"2.5e-320", "2.5e-320"}, {"-0.5", "-0.5"}, {"1e400", "too large for a double"},
      {"-1e400", "too large for a double"}};
  for (const auto& [text, result] : numbers) {
    SCOPED_TRACE(text);
    const Outcome eval = Nodehost({"eval", "Real Power", "--set", std::string("Base=") + text});
    const Outcome batch =
        Nodehost({"batch"}, std::string(R"({"node": "Real Power", "set": {"Base": )") + text + "}}\n");
    if (std::string(result).find(' ') == std::string::npos) {
      EXPECT_EQ(eval.out, std::string(result) + "\n") << eval.err;
      EXPECT_EQ(Json::parse(batch.out).at("value").get<double>(), std::strtod(result, nullptr)) << batch.out;
    } else {
      EXPECT_EQ(eval.status, 2);  // the command line's value: bad usage
      EXPECT_THAT(eval.err, HasSubstr(result));
      EXPECT_THAT(batch.out, HasSubstr(result));
    }
  }
}

TEST(NodehostHostileNumbers, FlagsTakeDecimalNumbersInRangeOnly) {
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--seed", "0x10", "list"}, "--seed: takes a whole number from 0 to 18446744073709551615, not \"0x10\""},
      {{"--seed", "18446744073709551616", "list"}, "not \"18446744073709551616\""},
      {{"--seed", "-1", "list"}, "--seed: takes a whole number"},
      {{"--seed", "+5", "list"}, "--seed: takes a whole number"},
      {{"--seed", " 5", "list"}, "--seed: takes a whole number"},
      {{"render", "--threads", "0x10"}, "--threads: takes a whole number from 1 to 1024"},
      {{"render", "--threads", "1025"}, "--threads: takes a whole number from 1 to 1024"},
      {{"render", "--threads", "99999999999999999999"}, "--threads: takes a whole number"},
      {{"validate", "--threads", "0x10"}, "--threads: takes a whole number from 1 to 64"},
      {{"validate", "--threads", "65"}, "--threads: takes a whole number from 1 to 64"},
      {{"validate", "--strictness", "1e1"}, "--strictness: takes a whole number from 1 to 10"},
      {{"--radius", "0x10", "list"}, "--radius: takes a number; \"0x10\" is not a decimal number"},
      {{"--radius", "1e400", "list"}, "--radius: takes a number; \"1e400\" is too large for a double"},
      {{"--sea-level", "infinity", "list"}, "\"infinity\" is not a decimal number"},
      {{"eval", "Real Power", "--min-area", "0x1"}, "--min-area takes a number; \"0x1\" is not a decimal number"},
      {{"eval", "Real Power", "--at", "1e400,0,0"}, "--at takes X,Y,Z"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome run = Nodehost(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(message));
  }

  const Outcome empty = Nodehost({"--plugin", "", "list"}, "", false);
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "nodehost: --plugin takes the path of a module, not an empty text\n");

  // Leading zeros are decimal: 00017 is 17, not octal 15.
  const std::string core = R"({"core": {"position": [6371000, 10, 20], "area": 1}})" "\n";
  const Outcome zeros = Nodehost({"--seed", "00017", "batch"}, core);
  EXPECT_EQ(zeros.status, 0) << zeros.err;
  EXPECT_EQ(zeros.out, Nodehost({"--seed", "17", "batch"}, core).out);
  EXPECT_NE(zeros.out, Nodehost({"--seed", "15", "batch"}, core).out);
  EXPECT_EQ(Nodehost({"--seed", "18446744073709551615", "batch"}, core).status, 0);
  const Outcome sea = Nodehost({"--sea-level", "1e-400", "batch"}, core);
  EXPECT_THAT(sea.out, HasSubstr(R"("seaLevel":0.0)"));
}

class NodehostHostileFiles : public testing_nodehost::TempFiles {};

TEST_F(NodehostHostileFiles, RefusesATruncatedModuleBeforeLoadingIt) {
  const std::string bytes = testing_files::FileBytes(VN_PLUGIN_PATH);
  ASSERT_GT(bytes.size(), 40000u);
  for (const std::size_t length : {std::size_t{16}, std::size_t{200}, std::size_t{20000}, bytes.size() / 2,
                                   bytes.size() - 1}) {
    SCOPED_TRACE(length);
    const std::filesystem::path cut = Temp(std::to_string(length) + std::filesystem::path(VN_PLUGIN_PATH).extension().string());
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
    for (const std::vector<std::string>& command : {std::vector<std::string>{"list"},
                                                    std::vector<std::string>{"validate", "--strictness", "1"}}) {
      std::vector<std::string> args{"--plugin", cut.string()};
      args.insert(args.end(), command.begin(), command.end());
      const Outcome run = Nodehost(args, "", false);
      EXPECT_EQ(run.status, 1) << command.front();
      EXPECT_THAT(run.err + run.out, HasSubstr("truncated module")) << command.front();
      EXPECT_THAT(run.err + run.out, HasSubstr("holds " + std::to_string(length))) << command.front();
    }
  }
}

TEST_F(NodehostHostileFiles, ReadErrorsGiveTheSystemsReason) {
  const std::filesystem::path missing = Temp("missing.json");
  const std::filesystem::path folder = Temp("folder");
  std::filesystem::create_directory(folder);
  // A sparse file, one byte over the graph file's limit.
  const std::filesystem::path large = Temp("large.json");
  std::ofstream(large).put(' ');
  std::filesystem::resize_file(large, nodehost::kMaxGraphFileBytes + 1);
  const std::filesystem::path deep = Temp("deep.json");
  std::ofstream(deep) << Nested(300);

  const std::pair<std::vector<std::string>, std::string> failures[] = {
      {{"render", missing.string()}, "cannot read graph file " + missing.string() + ": No such file or directory"},
      {{"render", folder.string()}, "cannot read graph file " + folder.string() + ": a folder"},
      {{"render", large.string()}, "graph file " + large.string() + " is larger than 64 MB"},
      {{"render", deep.string()}, "graph file " + deep.string() + ": JSON nested deeper than 256 levels"},
      {{"batch", missing.string()}, "cannot read request file " + missing.string() + ": No such file or directory"},
      {{"--plugin", missing.string(), "list"}, "cannot read module " + missing.string() + ": No such file or directory"},
  };
  for (const auto& [args, message] : failures) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome run = Nodehost(args, "", args.front() != "--plugin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "nodehost: " + message + "\n");
  }
}

TEST(NodehostHostileNames, ErrorLinesCutWhatTheUserTyped) {
  const std::string huge(1 << 20, 'y');
  const std::vector<std::string> runs[] = {
      {"eval", huge},
      {"eval", "Real Power", "--set", huge},
      {"eval", "Real Power", "--set", huge + "=1"},
      {"eval", "Real Power", "--set", "Base=" + huge},
      {"eval", "Real Power", "--output", huge},
      {"eval", "Real Power", "--at", huge},
      {"render", "--size", huge},
      {"render", "/" + huge},
      {"list", huge},
      {"--seed", huge, "list"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front() + " " + args[1].substr(0, 20));
    const Outcome run = Nodehost(args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(Lines(run.err).size(), 1u);
    EXPECT_THAT(run.err, HasSubstr("yyyy"));
    EXPECT_LT(run.err.size(), kReadable);
  }
}

// Standard output on a descriptor that takes no writes, as `>&-` leaves it.
class UnwritableOutput {
 public:
  explicit UnwritableOutput(const std::filesystem::path& path) {
    std::ofstream(path).put('\n');
#if defined(_WIN32)
    fd_ = _open(path.string().c_str(), _O_RDONLY);
#else
    fd_ = open(path.c_str(), O_RDONLY);
#endif
  }
  ~UnwritableOutput() {
#if defined(_WIN32)
    _close(fd_);
#else
    close(fd_);
#endif
  }
  UnwritableOutput(const UnwritableOutput&) = delete;
  UnwritableOutput& operator=(const UnwritableOutput&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

TEST_F(NodehostHostileFiles, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  const UnwritableOutput target(Temp("read-only"));
  ASSERT_GE(target.Fd(), 0);
  const std::vector<std::string> commands[] = {
      {"list"},
      {"list", "--json"},
      {"eval", "Real Power", "--set", "Base=2"},
      {"batch"},
      {"render", "--size", "8x4", "-o", Temp("map.png").string()},
      {"--help"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    nodehost::WriteBuffer buffer(target.Fd());
    std::ostream out(&buffer);
    std::istringstream in(kGood + "\n" + kGood + "\n");
    const Outcome run = NodehostOn(args, in, out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "nodehost: cannot write standard output: Bad file descriptor\n");
  }
}

}  // namespace

namespace {

// A module that throws the int 42 (tests/hostile_modules): each command answers
// with an error, a batch goes on with its next line, and a render leaves no
// file behind, neither its output nor its temporary file.
TEST_F(NodehostHostileFiles, AModuleThatThrowsWhatIsNoExceptionGetsAnErrorAndNothingIsLeft) {
#if defined(_WIN32)
  // Each Windows module links its own C++ runtime statically, with its own
  // unwinder: an exception cannot leave the module that throws it, which then
  // ends the process itself.
  GTEST_SKIP() << "exceptions do not cross module boundaries between statically linked runtimes";
#endif
  const std::string thrower = VN_HOSTILE_DIR "/hostile_throwing" VN_MODULE_SUFFIX;
  const std::string kThrown = "threw something that is not an exception";

  const Outcome eval = Nodehost({"--plugin", thrower, "eval", "Thrower", "--set", "Value=1"}, "", false);
  EXPECT_EQ(eval.status, 1);
  EXPECT_EQ(eval.err, "nodehost: the module " + kThrown + "\n");
  EXPECT_EQ(Nodehost({"--plugin", thrower, "eval", "Thrower"}, "", false).out, "1\n");

  const Outcome batch = Nodehost({"--plugin", thrower, "batch"},
                                 R"({"node": "Thrower", "set": {"Value": 1}})" "\n"
                                 R"({"node": "Thrower", "set": {"Value": 0}})" "\n",
                                 false);
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(Lines(batch.out), (std::vector<std::string>{R"({"error":"the node )" + kThrown + R"("})", R"({"value":1.0})"}));

  const std::filesystem::path folder = Temp("render");
  std::filesystem::create_directory(folder);
  const std::filesystem::path graph = folder / "graph.json";
  std::ofstream(graph) << R"({"node": "Thrower", "set": {"Value": 1}})";
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Outcome render = Nodehost({"--plugin", thrower, "render", graph.string(), "--size", "64x32",
                                     "--threads", threads, "-o", (folder / "out.png").string()},
                                    "", false);
    EXPECT_EQ(render.status, 1);
    EXPECT_EQ(render.err, "nodehost: the module " + kThrown + "\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"graph.json"});
  }

  // The module's texts reach the terminal with their control bytes escaped.
  const Outcome table = Nodehost({"--plugin", thrower, "list"}, "", false);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("\\x1b]0;owned\\x07A module that throws an int.\nFor nodehost's tests.\n"));
  EXPECT_THAT(table.out, HasSubstr("[Math \\x1b[31mNodes]"));
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);

  const Outcome list = Nodehost({"--plugin", VN_HOSTILE_DIR "/hostile_throwing_num_plugs" VN_MODULE_SUFFIX, "list"}, "", false);
  EXPECT_EQ(list.status, 1);
  EXPECT_THAT(list.err, HasSubstr(": NumPlugs " + kThrown + "\n"));
}

}  // namespace

namespace {

// The output file respects its target: it keeps the old file's mode, writes
// through a link where the link points (a dangling one too), refuses a
// hard-linked file rather than part its links, and refuses what it cannot
// write or name before any work.
TEST_F(NodehostHostileFiles, TheOutputKeepsItsTargetsModeAndLinksAndFailsBeforeTheWork) {
  const std::filesystem::path folder = Temp("target");
  std::filesystem::create_directory(folder);
  const auto render = [&](const std::filesystem::path& output) {
    return Nodehost({"render", "--size", "8x4", "-q", "-o", output.string()});
  };
  const auto leftIn = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::filesystem::path file = folder / "map.png";
  ASSERT_EQ(render(file).status, 0);
  const std::string rendered = testing_files::FileBytes(file.string());

#if !defined(_WIN32)
  using std::filesystem::perms;
  std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
  std::filesystem::resize_file(file, 1);
  ASSERT_EQ(render(file).status, 0);
  EXPECT_EQ(std::filesystem::status(file).permissions(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(testing_files::FileBytes(file.string()), rendered);

  // Through a link to a file, and through one to a file not there yet.
  const std::filesystem::path link = folder / "link.png";
  std::filesystem::resize_file(file, 1);
  std::filesystem::create_symlink("map.png", link);
  ASSERT_EQ(render(link).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
  EXPECT_EQ(testing_files::FileBytes(file.string()), rendered);
  const std::filesystem::path dangling = folder / "dangling.png";
  std::filesystem::create_symlink("new.png", dangling);
  ASSERT_EQ(render(dangling).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dangling)));
  EXPECT_EQ(testing_files::FileBytes((folder / "new.png").string()), rendered);

  // A hard-linked file is refused, both names left as they were.
  std::filesystem::create_hard_link(file, folder / "hard.png");
  std::filesystem::resize_file(file, 1);
  const Outcome hard = render(file);
  EXPECT_EQ(hard.status, 1);
  EXPECT_THAT(hard.err, HasSubstr("map.png\": it has 2 hard links"));
  EXPECT_EQ(std::filesystem::file_size(folder / "hard.png"), 1u);
  std::filesystem::remove(folder / "hard.png");

  // A file the user may not write is refused with the system's reason (root
  // may write any).
  if (geteuid() != 0) {
    std::filesystem::permissions(file, perms::owner_read);
    const Outcome readOnly = render(file);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_THAT(readOnly.err, HasSubstr("map.png\": Permission denied"));
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
  }
#endif

  // A name too long for the folder fails before the work: the graph that
  // would take minutes is never drawn.
  const Outcome longName = Nodehost({"render", "--size", "65536x32768", "-o", (folder / (std::string(300, 'n') + ".png")).string()});
  EXPECT_EQ(longName.status, 1);
  EXPECT_THAT(longName.err, HasSubstr("File name too long"));
  const std::vector<std::string> expected =
#if defined(_WIN32)
      {"map.png"};
#else
      {"dangling.png", "link.png", "map.png", "new.png"};
#endif
  EXPECT_EQ(leftIn(), expected);
}

}  // namespace

namespace {

// What the loader would report wrongly, or block on, is named before loading:
// a module of another processor, a path that is no regular file.
TEST_F(NodehostHostileFiles, LoaderErrorsNameTheRealCause) {
  const std::string bytes = testing_files::FileBytes(VN_PLUGIN_PATH);
  const std::string extension = std::filesystem::path(VN_PLUGIN_PATH).extension().string();
  const bool elf = bytes.compare(0, 4, "\x7f" "ELF") == 0;
  struct Patch {
    const char* what;
    std::size_t at;
    std::string with;
    const char* error;
  };
  std::vector<Patch> patches;
  if (elf) {
    patches.push_back({"another machine", 18, std::string("\xb7\x00", 2), "it is a module for AArch64, and this program runs on "});
    patches.push_back({"another class", 4, std::string(1, bytes[4] == 2 ? '\x01' : '\x02'), "it is a module for "});
  } else {
    const std::size_t pe = static_cast<unsigned char>(bytes[0x3C]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[0x3D])) << 8;
    patches.push_back({"another machine", pe + 4, std::string("\x64\xaa", 2), "it is a module for ARM64, and this program runs on "});
  }
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.what);
    std::string changed = bytes;
    changed.replace(patch.at, patch.with.size(), patch.with);
    const std::filesystem::path module = Temp(std::string(patch.what) + extension);
    std::ofstream(module, std::ios::binary) << changed;
    const Outcome run = Nodehost({"--plugin", module.string(), "list"}, "", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(patch.error));
  }

  // A copy of our module whose dependency on the utility library names a file
  // that is nowhere: the loader's error names the dependency.
  const std::string util = VN_UTIL_FILE;
  std::string missing = util;
  missing[util.rfind('.') - 1] = 'X';
  std::string renamed = bytes;
  std::size_t names = 0;
  for (std::size_t at = renamed.find(util + '\0'); at != std::string::npos; at = renamed.find(util + '\0', at + 1), ++names)
    renamed.replace(at, util.size(), missing);
  ASSERT_GE(names, 1u) << "the module names " << util;
  // Wine holds a module that failed to load open until the process ends, so
  // this one is removed where it can be, not by the fixture.
  const std::filesystem::path needy = Temp("needy").string() + extension;
  std::ofstream(needy, std::ios::binary) << renamed;
  const Outcome needs = Nodehost({"--plugin", needy.string(), "list"}, "", false);
  EXPECT_EQ(needs.status, 1);
  EXPECT_THAT(needs.err, HasSubstr(": it needs " + missing + ", which was not found\n"));
  std::error_code held;
  std::filesystem::remove(needy, held);

#if defined(_WIN32)
  // A file that is no PE image at all.
  const std::filesystem::path text = Temp("text" + extension);
  std::ofstream(text) << "not a module\n";
  EXPECT_THAT(Nodehost({"--plugin", text.string(), "list"}, "", false).err,
              HasSubstr(": it is not a valid 32-bit Windows module (error 193)"));
  // A module that the loader finds whole but that refuses to start: the
  // system's own text for the error, on one line, with its code.
  const Outcome refused = Nodehost({"--plugin", VN_HOSTILE_DIR "/hostile_refuses_to_load.dll", "list"}, "", false);
  EXPECT_EQ(refused.status, 1);
  const std::string named = "hostile_refuses_to_load.dll: ", code = " (error 1114)\n";
  ASSERT_THAT(refused.err, ::testing::AllOf(::testing::StartsWith("nodehost: cannot load "), HasSubstr(named),
                                            ::testing::EndsWith(code)));
  const std::size_t start = refused.err.find(named) + named.size();
  const std::string reason = refused.err.substr(start, refused.err.size() - code.size() - start);
  EXPECT_GT(reason.size(), 10u) << reason;
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
#endif

  const std::filesystem::path folder = Temp("folder" + extension);
  std::filesystem::create_directory(folder);
  EXPECT_THAT(Nodehost({"--plugin", folder.string(), "list"}, "", false).err, HasSubstr("it is not a regular file"));
#if !defined(_WIN32)
  const std::filesystem::path fifo = Temp("fifo" + extension);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Outcome blocked = Nodehost({"--plugin", fifo.string(), "list"}, "", false);
  EXPECT_EQ(blocked.status, 1);
  EXPECT_THAT(blocked.err, HasSubstr("it is not a regular file"));
#endif
}

}  // namespace

namespace {

// A graph file of exactly the largest size is read; one byte more is refused
// unread.
TEST_F(NodehostHostileFiles, AGraphFileAtItsSizeLimitIsReadAndOneBytePastIsNot) {
  std::string text = R"({"node": "Real Power", "output": "double"})";
  text.resize(nodehost::kMaxGraphFileBytes, ' ');
  const std::filesystem::path graph = Temp("graph.json");
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over);
    std::ofstream(graph, std::ios::binary) << text << (over ? " " : "");
    const Outcome run = Nodehost({"render", graph.string(), "--size", "4x2", "-q", "-o", Temp("map.png").string()});
    EXPECT_EQ(run.status, over ? 1 : 0) << run.err;
    if (over) {
      EXPECT_THAT(run.err, HasSubstr("is larger than 64 MB"));
    }
  }
}

// JSON whose cost a reader can make far larger than its size: keys found by a
// linear search, or an object that copies what it holds as it grows, take
// minutes here (a request line of 100,000 keys took 13.6 s in Release, a
// graph of 1,000,000 keys did not end in 5 minutes); a root read whole before
// it is found to be no object, or a graph whose nodes are made before its cost
// is counted, take over a second and hundreds of MB. Read in linear time and
// refused early, each is answered in well under a second in Release; the bound
// leaves room for a sanitizer build on a loaded machine.
TEST_F(NodehostHostileFiles, JsonThatCostsMoreThanItsSizeIsAnsweredInTime) {
  const auto keys = [](int count, int from) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    return text;
  };
  const auto numbers = [](int count) {
    std::string text = "12345678";
    for (int i = 1; i < count; ++i) text += ",12345678";
    return text;
  };
  const std::function<std::string(int)> tree = [&](int depth) -> std::string {
    if (depth == 0) return R"({"source": "add", "set": {"A": 1, "B": 2}})";
    const std::string half = tree(depth - 1);
    return R"({"source": "add", "set": {"A": )" + half + R"(, "B": )" + half + "}}";
  };
  const std::filesystem::path graph = Temp("graph.json");
  const std::filesystem::path map = Temp("map.png");
  const std::vector<std::string> render = {"render", graph.string(), "--size", "4x2", "-q", "-o", map.string()};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a request line of 100,000 keys", {"batch"}, "{" + keys(100000, 0) + R"("node": "Real Power"})" + "\n",
       "unknown key"},
      {"a graph of 1,000,000 keys", render, R"({"node": "Real Power", )" + keys(1000000, 0) + R"("output": "double"})",
       "k0"},
      // Refused as it begins, not once 55 MB are read.
      {"a graph that is an array of 6,100,000 numbers", render, "[" + numbers(6100000) + "]",
       "the graph is a node object, not an array"},
      // Refused before any of its nodes is made.
      {"a tree of 262,143 sources", render, tree(17), "evaluates more than 100000 nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = c.input;
    if (c.args[0] == "render") {
      std::ofstream(graph, std::ios::binary) << c.input;
      input.clear();
    }
    const auto started = std::chrono::steady_clock::now();
    const Outcome run = Nodehost(c.args, input);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_THAT(run.out + run.err, HasSubstr(c.error));
    EXPECT_LT(took, std::chrono::seconds(30));
  }
}

}  // namespace

namespace {

// What a request leaves out takes the documented default: the double output,
// a context of no bypass and area 0, the planet object installed. Each
// default is seen to matter: another value answers otherwise.
TEST(NodehostHostileBatch, ARequestsDefaultsAreTheDocumentedOnes) {
  const std::string defaults =
      R"({"node": "Planet Slope"})" "\n"
      R"({"node": "Planet Slope", "output": "double", "context": {"coreBypass": 0, "minimumArea": 0}, "planetObject": true})" "\n"
      R"({"node": "Planet Slope", "context": {"minimumArea": 1e9}})" "\n"
      R"({"node": "Planet Slope", "context": {"coreBypass": 1}})" "\n"
      R"({"node": "Planet Slope", "output": "int"})" "\n"
      R"({"node": "dP"})" "\n"
      R"({"node": "dP", "planetObject": true})" "\n"
      R"({"node": "dP", "planetObject": false})" "\n";
  const Outcome run = Nodehost({"batch"}, defaults);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> answers = Lines(run.out);
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[0], answers[1]);
  for (const std::size_t other : {2, 3, 4}) EXPECT_NE(answers[0], answers[other]) << other;
  EXPECT_EQ(answers[5], answers[6]);
  EXPECT_NE(answers[5], answers[7]);
}

}  // namespace

namespace {

// Sets a variable of the environment for one test, and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) {
#if defined(_WIN32)
    _putenv_s(name_.c_str(), value ? value : "");
#else
    if (value) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
#endif
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A module that calls setlocale(LC_ALL, "") under a decimal-comma locale
// (tests/hostile_modules): the numbers nodehost reads from the command line and
// from JSON, and the values, answers and report times it writes, stay as they
// are in the C locale.
TEST_F(NodehostHostileFiles, NumbersStayCLocaleWhateverLocaleAModuleSets) {
#if defined(_WIN32)
  GTEST_SKIP() << "setlocale(LC_ALL, \"\") on Windows takes the user's locale, not one a test can set";
#endif
  const char* kComma = "de_DE.UTF-8";
  const bool present = std::setlocale(LC_ALL, kComma) != nullptr && std::localeconv()->decimal_point == std::string(",");
  std::setlocale(LC_ALL, "C");
  if (!present) GTEST_SKIP() << "no decimal-comma locale " << kComma << " here (scripts/install-deps.sh makes it)";
  const ScopedVariable lcAll("LC_ALL", kComma);
  struct Restore {
    ~Restore() { std::setlocale(LC_ALL, "C"); }
  } restore;
  const std::string module = VN_HOSTILE_DIR "/hostile_locale_setting" VN_MODULE_SUFFIX;
  const auto run = [&](std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--plugin", module});
    return Nodehost(std::move(args), input, false);
  };

  const struct {
    std::vector<std::string> args;
    std::string out;
  } evals[] = {
      {{"eval", "Sum", "--set", "Value=1.5e-400"}, "0\n"},
      {{"eval", "Sum", "--set", "Value=0.5", "--set", "Offset=0.25,0.125,1e-400"}, "0.875\n"},
      {{"eval", "Sum", "--set", "Value=1234567.5", "--output", "Vec3d"}, "1234567.5,1234567.5,1234567.5\n"},
  };
  for (const auto& e : evals) {
    const Outcome outcome = run(e.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, e.out) << e.args.back();
  }
  // A decimal comma is refused as it is in the C locale.
  EXPECT_EQ(run({"eval", "Sum", "--set", "Value=0,5"}).status, 2);
  // The module did set its locale in this process.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");

  const Outcome batch = run({"batch"}, R"({"node": "Sum", "set": {"Value": 1.5e-400, "Offset": [0.5, 0.25, 0]}})" "\n"
                                       R"({"node": "Sum", "set": {"Value": 2.5}, "output": "Vec2d"})" "\n");
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(Lines(batch.out), (std::vector<std::string>{R"({"value":0.75})", R"({"value":[2.5,2.5]})"}));

  const std::filesystem::path graph = Temp("graph.json");
  std::ofstream(graph) << R"({"node": "Sum", "set": {"Value": 0.5}})";
  const Outcome render = run({"render", graph.string(), "--size", "8x4", "-o", Temp("map.png").string()});
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_THAT(render.out + render.err, ::testing::ContainsRegex(R"(\) in [0-9]+\.[0-9][0-9] s)"));

  const std::filesystem::path junit = Temp("junit.xml");
  const Outcome validate = run({"validate", "--in-process", "--only", "exports", "--junit", junit.string()});
  EXPECT_EQ(validate.status, 0) << validate.err;
  EXPECT_THAT(testing_files::FileBytes(junit.string()), ::testing::ContainsRegex(R"(time="[0-9]+\.[0-9][0-9][0-9]")"));
}

}  // namespace
