// The [online] section of the settings file: which servers meeting by a
// code uses when the command line names none.
//
//   [online]
//   rendezvous = meet.example.org:1883
//   stun = meet.example.org
//   turn = polarity:secret@meet.example.org:3478
#pragma once

#include "meeting/meeting.h"

#include <string>
#include <vector>

// Which servers the command line already set; those are kept.
struct ServersGiven {
  bool rendezvous = false, stun = false, turn = false;
};

// Fills the servers not given from the [online] section of the settings
// file at path (none there, or no file: left as they are). Returns one line
// for each value that makes no sense, which is then left out. Called by the
// online title before a meeting starts.
std::vector<std::string> read_online_settings(const std::string &path, const ServersGiven &given,
                                              MeetingServers *servers);
