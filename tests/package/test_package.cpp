// The Debian package as a player's system meets it: its name, control fields
// and files read with dpkg-deb, its desktop files checked by their own
// validators and lintian, and the game unpacked from it started on Xvfb.
// The package is only ever unpacked into scratch folders, never installed.
#include "display/display_harness.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const std::string deb = POLARITY_DEB;
const std::string version = POLARITY_VERSION;
const std::string source_dir = POLARITY_SOURCE_DIR;

const std::string game_path = "usr/games/polarity";
const std::string media_path = "usr/share/games/polarity/media";
const std::string desktop_path = "usr/share/applications/polarity.desktop";
const std::string metainfo_path = "usr/share/metainfo/polarity.metainfo.xml";
const std::string man_path = "usr/share/man/man6/polarity.6.gz";
const int icon_sizes[] = {48, 128, 256};

std::string icon_path(int size) {
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  return "usr/share/icons/hicolor/" + name + "/apps/polarity.png";
}

// Quotes a word for sh.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int status;          // exit status, -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs a shell command and collects what it printed.
Outcome run(const std::string &command) {
  Outcome result{-1, ""};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    result.output.append(chunk.data(), n);
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a text that start with prefix, such as lintian's "E: ".
std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// The names of the pictures the game ships, from the source tree.
std::set<std::string> picture_names() {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(source_dir + "/media"))
    if (entry.path().extension() == ".bmp") names.insert(entry.path().filename().string());
  return names;
}

// Each test unpacks the package afresh into a scratch folder.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not built";
    const Outcome unpack = run("dpkg-deb -x " + quoted(deb) + " " + quoted(root()));
    ASSERT_EQ(unpack.status, 0) << unpack.output;
  }
  std::string root() const { return scratch.path() + "/root"; }
  std::string unpacked(const std::string &path) const { return root() + "/" + path; }
  std::string field(const std::string &name) const {
    Outcome r = run("dpkg-deb -f " + quoted(deb) + " " + name);
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
    return r.output;
  }

  TempDir scratch;
};

TEST_F(PackageTest, IsNamedAfterTheProjectVersionAndArchitecture) {
  const std::string arch = run("dpkg --print-architecture").output;
  EXPECT_EQ(fs::path(deb).filename().string(),
            "polarity_" + version + "_" + arch.substr(0, arch.find('\n')) + ".deb");
  EXPECT_EQ(field("Package"), "polarity");
  EXPECT_EQ(field("Version"), version);
  EXPECT_EQ(field("Section"), "games");
}

TEST_F(PackageTest, DescriptionHasASummaryAndALongText) {
  const std::string description = field("Description");
  const std::string summary = description.substr(0, description.find('\n'));
  EXPECT_FALSE(summary.empty());
  EXPECT_LE(summary.size(), 80u);
  // The long text follows on lines of its own, a paragraph break among them.
  const std::vector<std::string> body = lines_starting(description, " ");
  EXPECT_GE(body.size(), 4u) << description;
  EXPECT_EQ(lines_starting(description, " .").size(), 1u) << description;
}

TEST_F(PackageTest, DependsOnTheLibrariesTheGameIsLinkedWith) {
  const std::string depends = field("Depends");
  // Read from the binary: Allegro 4 and the C and C++ runtimes, with the
  // versions that dpkg-shlibdeps gives them.
  for (const char *library : {"liballegro4", "libc6 (>= ", "libstdc++6 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing in: " << depends;
}

TEST_F(PackageTest, HoldsTheGameItsPicturesAndItsDesktopFilesAndNothingElse) {
  std::set<std::string> expected = {game_path,
                                    desktop_path,
                                    metainfo_path,
                                    man_path,
                                    "usr/share/doc/polarity/copyright",
                                    "usr/share/doc/polarity/changelog.gz"};
  const std::set<std::string> pictures = picture_names();
  EXPECT_EQ(pictures.size(), 18u);
  for (const std::string &name : pictures) expected.insert(media_path + "/" + name);
  for (int size : icon_sizes) expected.insert(icon_path(size));

  // dpkg-deb -c lists "./usr/..." as the last word of each line.
  const Outcome listing = run("dpkg-deb -c " + quoted(deb));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> files;
  std::istringstream in(listing.output);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == 'd') continue;
    files.insert(line.substr(line.rfind(" ./") + 3));
  }
  EXPECT_EQ(files, expected);

  const fs::perms mode = fs::status(unpacked(game_path)).permissions();
  EXPECT_NE(mode & fs::perms::others_exec, fs::perms::none);
  for (const std::string &name : pictures)
    EXPECT_EQ(read_file(unpacked(media_path + "/" + name)),
              read_file(source_dir + "/media/" + name))
        << name;
}

TEST_F(PackageTest, IconsArePngsOfTheirFoldersSize) {
  for (int size : icon_sizes) {
    const std::string png = read_file(unpacked(icon_path(size)));
    ASSERT_GE(png.size(), 33u) << size;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto word = [&](size_t at) {
      std::uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
      return v;
    };
    EXPECT_EQ(word(16), static_cast<std::uint32_t>(size));
    EXPECT_EQ(word(20), static_cast<std::uint32_t>(size));
    EXPECT_EQ(png[25], 6) << "RGBA, so the icon's ground is transparent";
  }
}

TEST_F(PackageTest, DesktopEntryValidatesAndStartsTheGameWithItsIcon) {
  const Outcome check = run("desktop-file-validate " + quoted(unpacked(desktop_path)));
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.output, "") << "errors or warnings";
  const std::string entry = read_file(unpacked(desktop_path));
  for (const char *line : {"Type=Application\n", "Exec=polarity\n", "Icon=polarity\n",
                           "Terminal=false\n", "Categories=Game;ArcadeGame;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  EXPECT_NE(entry.find("\nName="), std::string::npos);
  EXPECT_NE(entry.find("\nComment="), std::string::npos);
}

TEST_F(PackageTest, MetainfoValidatesAndNamesTheDesktopEntryAndTheScreenshots) {
  // The id is the desktop file's name, polarity, rather than a reverse
  // domain name: the game has no domain of its own.
  const Outcome check =
      run("appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info " +
          quoted(unpacked(metainfo_path)));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(lines_starting(check.output, "E:").empty()) << check.output;
  EXPECT_TRUE(lines_starting(check.output, "W:").empty()) << check.output;

  const std::string metainfo = read_file(unpacked(metainfo_path));
  EXPECT_NE(metainfo.find("<id>polarity</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">polarity.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(metainfo.find("<release version=\"" + version + "\""), std::string::npos);
  // Every screenshot the README shows, by its name in docs/.
  const std::string readme = read_file(source_dir + "/README.md");
  const std::regex shot(R"(\(docs/([a-z-]+\.png)\))");
  int shots = 0;
  for (auto m = std::sregex_iterator(readme.begin(), readme.end(), shot);
       m != std::sregex_iterator(); ++m, ++shots)
    EXPECT_NE(metainfo.find("/" + (*m)[1].str() + "</image>"), std::string::npos) << (*m)[1];
  EXPECT_GE(shots, 4);
}

TEST_F(PackageTest, ManualPageFormatsWithoutWarningsAndNamesTheInstalledPaths) {
  const std::string page = quoted(unpacked(man_path));
  const Outcome groff = run("zcat " + page + " | groff -man -Tutf8 -ww -z");
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.output, "") << "groff warnings";
  const std::string text = run("zcat " + page).output;
  for (const char *part :
       {".SH NAME", "polarity \\- ", ".SH KEYS", ".SH FILES", ".SH EXIT STATUS", ".SH DIAGNOSTICS",
        "/usr/games/polarity", "/usr/share/games/polarity/media", "../share/games/polarity/media"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(PackageTest, LintianFindsNoErrorsAndNoWarnings) {
  const Outcome lintian = run("lintian --fail-on error,warning " + quoted(deb));
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  EXPECT_TRUE(lines_starting(lintian.output, "E:").empty()) << lintian.output;
  EXPECT_TRUE(lines_starting(lintian.output, "W:").empty()) << lintian.output;
}

TEST_F(PackageTest, UnpackedGameStartsFromTheRootFolderAndQuitsWithEscape) {
  // From /, with no media/ there: the game finds its pictures relative to
  // itself, as in a prefix moved away from /usr.
  VirtualDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  start_headless_allegro();
  BITMAP *title = load_bitmap(unpacked(media_path + "/title.bmp").c_str(), nullptr);
  ASSERT_NE(title, nullptr);
  GameProcess game(unpacked(game_path), display.name(), "/", scratch);
  const bool title_up = wait_for_title(display, game, scratch, title, 15000);
  destroy_bitmap(title);
  ASSERT_TRUE(title_up) << "no title within 15 s: " << game.error_output();
  ASSERT_TRUE(quit_with_escape(display, game, 2000)) << "ESC did not quit";
  EXPECT_EQ(game.exit_status(), 0);
}

#ifdef POLARITY_MAKE_MEDIA
// The committed pictures and icons are what the generator draws, byte for
// byte, so they can be remade after any change to it.
TEST(PictureGenerator, RemakesThePicturesAndIconsBitForBit) {
  TempDir scratch;
  const std::string media = scratch.path() + "/media", icons = scratch.path() + "/icons";
  fs::create_directory(media);
  const Outcome make = run(quoted(POLARITY_MAKE_MEDIA) + " " + quoted(media) + " " + quoted(icons));
  ASSERT_EQ(make.status, 0) << make.output;
  for (const std::string &name : picture_names())
    EXPECT_EQ(read_file(media + "/" + name), read_file(source_dir + "/media/" + name)) << name;
  for (int size : icon_sizes) {
    const std::string tail = icon_path(size).substr(std::string("usr/share/icons").size());
    const std::string made = read_file(icons + tail);
    EXPECT_FALSE(made.empty()) << tail;
    EXPECT_EQ(made, read_file(source_dir + "/packaging/icons" + tail)) << tail;
  }
}
#endif

}  // namespace
