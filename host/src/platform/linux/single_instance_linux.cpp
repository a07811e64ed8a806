// flock on "<identifier>.lock" and a Unix-domain socket "<identifier>.sock", both in the
// user's runtime folder. A hand-off frame is a tag, a length and the text; the sender
// waits for a one-byte acknowledgement.
#include "single_instance.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

// Opens each frame so the receiver can tell a hand-off from other data. Both ends compare all 8
// bytes, and there is no terminating zero.
constexpr char kTag[8] = {'K', 'V', 'G', 'H', 'O', 'F', 'F', '1'};
// 1 << 20 is 1048576 bytes; the receiver checks it before allocating the message.
constexpr std::uint32_t kMaxMessage = 1u << 20;
constexpr unsigned char kAck = 0x06;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool write_all(int fd, const void* data, std::size_t size) {
  auto bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Succeeds only with the full size. A peer that closes early makes recv return 0, which counts as
// failure, as does a timeout.
bool read_all(int fd, void* data, std::size_t size) {
  auto bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The path has to fit together with its terminating zero: sun_path has 108 bytes on Linux, so 107
// characters is the longest path accepted.
bool socket_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Holds the file lock for the life of the first instance and serves hand-offs on its own thread.
// It takes ownership of lock_fd.
class SocketInstanceLock final : public InstanceLock {
 public:
  SocketInstanceLock(int lock_fd, std::string socket_path, HandoffReceiver receiver)
      : lock_fd_(lock_fd), socket_path_(std::move(socket_path)), receiver_(std::move(receiver)) {}

  // The flag and the pipe byte get the thread out of poll, and the join ends its use of the
  // descriptors before they are closed. The socket file is removed while the lock is still held,
  // so a newly started instance cannot lose its own fresh socket.
  ~SocketInstanceLock() override {
    stopping_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      ::unlink(socket_path_.c_str());
    }
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
    ::flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
  }

  // Returns an empty string on success, else the reason. After a failure no thread runs, and the
  // destructor copes with whatever was opened.
  std::string listen() {
    sockaddr_un address;
    if (!socket_address(socket_path_, address)) return "socket path too long: " + socket_path_;
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return std::string("socket: ") + std::strerror(errno);
    ::unlink(socket_path_.c_str());  // left by an instance that did not end cleanly; we hold the lock
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      std::string error = std::string("bind ") + socket_path_ + ": " + std::strerror(errno);
      ::close(listen_fd_);
      listen_fd_ = -1;
      return error;
    }
    ::chmod(socket_path_.c_str(), 0600);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    thread_ = std::thread([this] { serve(); });
    return {};
  }

 private:
  void serve() {
    while (!stopping_) {
      // The wait has no timeout; the pipe's read end is polled so the destructor can interrupt it.
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (stopping_ || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Clients are served one after another on this thread, with up to 8 requested as the waiting
      // backlog.
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    // Only launches by the same user may hand over.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
    // A client that connects and sends nothing would otherwise block the only serving thread; each
    // recv gives up after 5 seconds.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char tag[sizeof kTag];
    std::uint32_t size = 0;
    // The length travels in native byte order, which works because both ends run on the same
    // machine.
    if (!read_all(client, tag, sizeof tag) || !read_all(client, &size, sizeof size)) return;
    if (std::memcmp(tag, kTag, sizeof kTag) != 0 || size > kMaxMessage) {
      write_all(client, &kAck, 1);  // not a hand-off: acknowledged and ignored
      return;
    }
    std::string message(size, '\0');
    if (!read_all(client, message.data(), size)) return;
    // Runs on the serving thread, and the sender waits until it returns. The receiver must not
    // destroy this lock, since the destructor would then join its own thread.
    receiver_(message);
    write_all(client, &kAck, 1);
  }

  int lock_fd_;
  std::string socket_path_;
  HandoffReceiver receiver_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// True only when the whole frame was sent and the acknowledgement came back. A 5-byte message
// makes a frame of 8 + 4 + 5 = 17 bytes.
bool hand_off(const std::string& socket_path, const std::string& message) {
  sockaddr_un address;
  if (!socket_address(socket_path, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    auto size = static_cast<std::uint32_t>(message.size());
    unsigned char ack = 0;
    delivered = write_all(fd, kTag, sizeof kTag) && write_all(fd, &size, sizeof size) &&
                write_all(fd, message.data(), message.size()) && read_all(fd, &ack, 1) && ack == kAck;
  }
  ::close(fd);
  return delivered;
}

}  // namespace

// Whoever gets the file lock is first and starts listening; anyone else tries to pass its message
// to the holder.
InstanceClaim claim_instance(const std::string& runtime_dir, const std::string& identifier,
                             const std::string& handoff_message, HandoffReceiver receiver) {
  InstanceClaim claim;
  ::mkdir(runtime_dir.c_str(), 0700);
  std::string lock_path = runtime_dir + "/" + identifier + ".lock";
  std::string socket_path = runtime_dir + "/" + identifier + ".sock";
  // O_CLOEXEC closes the descriptor on exec, which releases the lock, so a program started by
  // restart_process can claim it again.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    claim.error = "cannot open " + lock_path + ": " + std::strerror(errno);
    return claim;  // no lock to be had: run as an ordinary instance
  }
  // LOCK_NB makes a held lock fail at once instead of waiting for the other instance to end.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    auto lock = std::make_unique<SocketInstanceLock>(lock_fd, socket_path, std::move(receiver));
    // A listen failure still leaves this instance first, with the lock held and the reason in
    // error; it just cannot receive hand-offs.
    claim.error = lock->listen();
    claim.outcome = InstanceClaim::Outcome::first;
    claim.lock = std::move(lock);
    return claim;
  }
  ::close(lock_fd);
  claim.outcome = hand_off(socket_path, handoff_message) ? InstanceClaim::Outcome::handed_off
                                                         : InstanceClaim::Outcome::unreachable;
  return claim;
}

}  // namespace korvane::platform
