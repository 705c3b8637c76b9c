// The settings file's tests' scratch folder: the file in it, the warnings
// caught, and what is left in the folder.
#pragma once

#include "headless.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// A scratch folder with the settings file in it, and the warnings caught.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_headless_allegro();
    char pattern[] = "/tmp/polarity-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/polarity/polarity.cfg";
    warnings_ = std::tmpfile();
    settings_commit = sync_and_rename;
  }
  void TearDown() override {
    std::fclose(warnings_);
    settings_commit = sync_and_rename;
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  void write_file(const std::string &text) {
    mkdir((folder_ + "/polarity").c_str(), 0755);
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string file_text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  SettingsFileState read(Settings *out) {
    std::rewind(warnings_);
    ftruncate(fileno(warnings_), 0);
    return read_settings_file(path_, out, warnings_);
  }
  std::string warnings() const {
    std::fflush(warnings_);
    std::rewind(warnings_);
    std::string text;
    for (int c; (c = std::fgetc(warnings_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  int warning_lines() const {
    const std::string text = warnings();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // The files in the settings folder, to see no temporary is left behind.
  int files_in_folder() const {
    const std::string command = "ls -A '" + folder_ + "/polarity' | wc -l";
    std::FILE *ls = popen(command.c_str(), "r");
    int count = -1;
    if (ls != nullptr && std::fscanf(ls, "%d", &count) != 1) count = -1;
    if (ls != nullptr) pclose(ls);
    return count;
  }

  std::string folder_, path_;
  std::FILE *warnings_ = nullptr;
};
