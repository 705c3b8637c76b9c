#include "netplay/addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

std::vector<std::string> machine_addresses() {
  std::vector<std::string> found, loopback;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
      char text[INET_ADDRSTRLEN] = "";
      const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
      if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
      auto &into = (i->ifa_flags & IFF_LOOPBACK) ? loopback : found;
      if (std::find(into.begin(), into.end(), text) == into.end()) into.push_back(text);
    }
    freeifaddrs(list);
  }
  if (!found.empty()) return found;
  return loopback.empty() ? std::vector<std::string>{"127.0.0.1"} : loopback;
}
