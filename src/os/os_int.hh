// Private to the os folder.
#pragma once

#include <string>
#include <unistd.h>

namespace osint {

// Closes a descriptor the os layer opened, with close's result. The session
// file's lock belongs to this process and goes when it closes any
// descriptor of that file: when fd was one (the user read the session file
// as text), the lock is taken again.
int closeheld(int fd);

// A descriptor closed when it goes out of use.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&o) noexcept : fd_(o.release()) {}
    Fd &operator=(Fd &&o) noexcept {
        reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            closeheld(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Creates a private (0600) temporary file, named in the directory option's
// directory (else /tmp), closed for children: its descriptor, or -1 with
// errno set. The name is stored in name.
int maketempfile(std::string &name);

} // namespace osint
