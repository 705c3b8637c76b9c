// This machine's addresses, for the host's title screen: what the other
// player types after --join.
#pragma once

#include <string>
#include <vector>

// The IPv4 addresses of this machine's interfaces that are up, loopback
// left out unless there is no other (then 127.0.0.1 alone), from
// getifaddrs. The network game speaks IPv4 only (ENet 1.3), so IPv6
// addresses would lead the other player astray.
std::vector<std::string> machine_addresses();
