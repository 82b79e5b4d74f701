// Runs inside the virtual machine as a static program. Creates HID devices through /dev/uhid,
// hands them the reports of a script, and prints what the kernel's drivers made of each report.
//
// Script, one line each:   scenario NAME | create ID DESCRIPTOR_HEX | input ID REPORT_HEX |
//                          destroy ID
// Output, one line each:   scenario NAME | device ID driver=NAME [slots=N x=MIN..MAX
//                          y=MIN..MAX direct=0|1] | report ID HEX | event ID TYPE CODE VALUE |
//                          destroying ID | destroyed ID | error TEXT | done
// Every event that a report caused is printed before the next script line is taken: a uhid
// write reaches the driver, and the driver the event queues, before the write returns.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/netlink.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxDevices = 8, kMaxNodes = 4, kVendor = 0x4d72 };

struct device {
  int uhid;
  int nodes[kMaxNodes];
  int node_count;
};

static struct device devices[kMaxDevices];

static void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("error ");
  vprintf(format, args);
  printf("\n");
  va_end(args);
}

static size_t from_hex(const char* text, unsigned char* out, size_t room) {
  size_t length = 0;
  unsigned int byte = 0;
  while (length < room && sscanf(text, "%2x", &byte) == 1) {
    out[length++] = (unsigned char)byte;
    text += 2;
  }
  return length;
}

static void sleep_ms(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}

static int write_event(int uhid, const struct uhid_event* event) {
  return write(uhid, event, sizeof *event) == (ssize_t)sizeof *event ? 0 : -1;
}

static int uevents = -1;

// The kernel adds the device on a worker of its own, and drops the reports that come while its
// driver is still being probed: the device is ready once the kernel announces it bound.
static int await_bound(int id) {
  char name[32];
  snprintf(name, sizeof name, "/%04X:%04X:%04X.", BUS_USB, kVendor, id);
  for (;;) {
    struct pollfd ready = {uevents, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) {
      errno = ETIMEDOUT;
      return -1;
    }
    char message[4096];
    const ssize_t length = recv(uevents, message, sizeof message - 1, 0);
    if (length < 0 && errno == ENOBUFS) {
      continue;  // some announcements were lost, perhaps not the one awaited
    }
    if (length <= 0) {
      return -1;
    }
    message[length] = '\0';
    // The message begins with "ACTION@DEVPATH".
    if (strncmp(message, "bind@", 5) == 0 && strstr(message, name) != NULL) {
      return 0;
    }
  }
}

// The HID device's sysfs folder, named after the bus, vendor and product: "0003:4D72:000N.*".
static int find_hid_folder(int id, char* path, size_t room) {
  char prefix[32];
  snprintf(prefix, sizeof prefix, "0003:%04X:%04X.", kVendor, id);
  DIR* folder = opendir("/sys/bus/hid/devices");
  if (folder == NULL) {
    return -1;
  }
  int found = -1;
  for (struct dirent* entry; found != 0 && (entry = readdir(folder)) != NULL;) {
    if (strncmp(entry->d_name, prefix, strlen(prefix)) == 0) {
      snprintf(path, room, "/sys/bus/hid/devices/%s", entry->d_name);
      found = 0;
    }
  }
  closedir(folder);
  return found;
}

// Opens the event nodes under the HID device's input devices.
static int open_nodes(struct device* device, const char* hid_folder) {
  char inputs[512];
  snprintf(inputs, sizeof inputs, "%s/input", hid_folder);
  DIR* folder = opendir(inputs);
  if (folder == NULL) {
    return 0;
  }
  for (struct dirent* input; (input = readdir(folder)) != NULL;) {
    if (strncmp(input->d_name, "input", 5) != 0) {
      continue;
    }
    char events[800];
    snprintf(events, sizeof events, "%s/%s", inputs, input->d_name);
    DIR* nodes = opendir(events);
    for (struct dirent* node; nodes != NULL && (node = readdir(nodes)) != NULL;) {
      if (strncmp(node->d_name, "event", 5) == 0 && device->node_count < kMaxNodes) {
        char dev[300];
        snprintf(dev, sizeof dev, "/dev/input/%s", node->d_name);
        const int fd = open(dev, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          device->nodes[device->node_count++] = fd;
        }
      }
    }
    if (nodes != NULL) {
      closedir(nodes);
    }
  }
  closedir(folder);
  return device->node_count;
}

static void describe(int id, const struct device* device, const char* hid_folder) {
  char link[512];
  char target[512] = "";
  snprintf(link, sizeof link, "%s/driver", hid_folder);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  target[length > 0 ? length : 0] = '\0';
  const char* driver = strrchr(target, '/') != NULL ? strrchr(target, '/') + 1 : "none";
  printf("device %d driver=%s", id, driver);
  for (int i = 0; i < device->node_count; ++i) {
    struct input_absinfo slot;
    struct input_absinfo x;
    struct input_absinfo y;
    unsigned char props[INPUT_PROP_CNT / 8] = {0};
    const int fd = device->nodes[i];
    if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slot) == 0 &&
        ioctl(fd, EVIOCGABS(ABS_MT_POSITION_X), &x) == 0 &&
        ioctl(fd, EVIOCGABS(ABS_MT_POSITION_Y), &y) == 0 &&
        ioctl(fd, EVIOCGPROP(sizeof props), props) >= 0) {
      printf(" slots=%d x=%d..%d y=%d..%d direct=%d", slot.maximum + 1, x.minimum, x.maximum,
             y.minimum, y.maximum, (props[INPUT_PROP_DIRECT / 8] >> (INPUT_PROP_DIRECT % 8)) & 1);
    }
  }
  printf("\n");
}

static void print_events(int id, struct device* device, int removed) {
  for (int i = 0; i < device->node_count; ++i) {
    struct input_event event;
    while (read(device->nodes[i], &event, sizeof event) == (ssize_t)sizeof event) {
      printf("event %d %u %u %d\n", id, event.type, event.code, event.value);
    }
    if (errno != EAGAIN && !removed) {
      fail("events %d: %s", id, strerror(errno));
    }
  }
}

static void create(int id, const char* hex) {
  struct device* device = &devices[id];
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_CREATE2;
  snprintf((char*)event.u.create2.name, sizeof event.u.create2.name, "murel-%d", id);
  event.u.create2.rd_size = (__u16)from_hex(hex, event.u.create2.rd_data, HID_MAX_DESCRIPTOR_SIZE);
  event.u.create2.bus = BUS_USB;
  event.u.create2.vendor = kVendor;
  event.u.create2.product = (__u32)id;
  device->uhid = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (device->uhid < 0 || write_event(device->uhid, &event) != 0 || await_bound(id) != 0) {
    fail("create %d: %s", id, strerror(errno));
    return;
  }
  char folder[300];
  device->node_count = 0;
  for (int tries = 0; tries < 500; ++tries, sleep_ms(20)) {
    if (find_hid_folder(id, folder, sizeof folder) == 0 && open_nodes(device, folder) > 0) {
      describe(id, device, folder);
      return;
    }
  }
  fail("create %d: no event node", id);
}

static void input(int id, const char* hex) {
  struct device* device = &devices[id];
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_INPUT2;
  event.u.input2.size = (__u16)from_hex(hex, event.u.input2.data, UHID_DATA_MAX);
  printf("report %d %s\n", id, hex);
  if (write_event(device->uhid, &event) != 0) {
    fail("input %d: %s", id, strerror(errno));
  }
  print_events(id, device, 0);
}

static void destroy(int id) {
  struct device* device = &devices[id];
  struct uhid_event event;
  memset(&event, 0, sizeof event);
  event.type = UHID_DESTROY;
  printf("destroying %d\n", id);
  if (write_event(device->uhid, &event) != 0) {
    fail("destroy %d: %s", id, strerror(errno));
  }
  print_events(id, device, 1);
  for (int i = 0; i < device->node_count; ++i) {
    close(device->nodes[i]);
  }
  device->node_count = 0;
  close(device->uhid);
  printf("destroyed %d\n", id);
}

int main(int argc, char** argv) {
  FILE* script = fopen(argc > 1 ? argv[1] : "/replay.txt", "r");
  if (script == NULL) {
    fail("no script");
    return 1;
  }
  uevents = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  struct sockaddr_nl kernel = {.nl_family = AF_NETLINK, .nl_groups = 1};
  // Room for all that the kernel announces between two devices.
  const int room = 1 << 20;
  if (uevents >= 0) {
    (void)setsockopt(uevents, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
  }
  if (uevents < 0 || bind(uevents, (struct sockaddr*)&kernel, sizeof kernel) != 0) {
    fail("no uevents: %s", strerror(errno));
    return 1;
  }
  static char line[8192];
  static char word[16];
  static char hex[4096];
  int id = 0;
  while (fgets(line, sizeof line, script) != NULL) {
    hex[0] = '\0';
    if (sscanf(line, "scenario %4000s", hex) == 1) {
      printf("scenario %s\n", hex);
    } else if (sscanf(line, "%15s %d %4000s", word, &id, hex) >= 2 && id > 0 && id < kMaxDevices) {
      if (strcmp(word, "create") == 0) {
        create(id, hex);
      } else if (strcmp(word, "input") == 0) {
        input(id, hex);
      } else if (strcmp(word, "destroy") == 0) {
        destroy(id);
      } else {
        fail("unknown line: %s", line);
      }
    } else if (line[0] != '\n') {
      fail("unknown line: %s", line);
    }
  }
  printf("done\n");
  fflush(stdout);
  // The port would otherwise be cut off by the power-off with bytes still in it.
  tcdrain(STDOUT_FILENO);
  return 0;
}
