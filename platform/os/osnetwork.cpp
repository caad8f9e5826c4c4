// The first network interface's hardware address through getifaddrs.
#include "platform/os/osnetwork.h"

#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <string>

namespace plat {

// Walks the getifaddrs list once and keeps the six-byte link-layer address whose interface name
// sorts lowest, so the order of the list does not decide the result.
bool FirstAdapterAddress(HardwareAddress& out) {
  out.fill(0);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return false;
  std::string bestName;
  bool found = false;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_PACKET ||
        (a->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    sockaddr_ll ll{};
    std::memcpy(&ll, a->ifa_addr, sizeof ll);
    if (ll.sll_halen != out.size())
      continue;
    const std::string name = a->ifa_name;
    // Names compare as text, so "eth10" comes before "eth2"; for an equal name the entry found
    // first stays.
    if (found && name >= bestName)
      continue;
    bestName = name;
    std::memcpy(out.data(), ll.sll_addr, out.size());
    found = true;
  }
  freeifaddrs(list);
  return found;
}

} // namespace plat
