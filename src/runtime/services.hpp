// The state that builtin families keep between calls (a window, an audio
// output, loaded fonts, key lists, ...), held for the interpreter without the
// core knowing any of it. A family defines its state as a Service and reaches
// it with `services.get<State>()`: made on first use, kept until the
// interpreter ends, then shut down in the reverse order of making, so a
// service made later (and possibly using an earlier one) goes first.
//
// Borrowing: a family that hands out parts of its state for the length of one
// call keeps them in BorrowCells inside its service, as the borrow rules ask.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace kest {

class Service {
 public:
  virtual ~Service() = default;
  // Called once per presented frame, in the order the services were made.
  virtual void on_frame() {}
};

class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
  ~Services() { shut_down(); }

  // The service of type S, made (default-constructed) on first use.
  template <class S>
  S& get() {
    if (S* s = find<S>()) return *s;
    auto made = std::make_unique<S>();
    S& ref = *made;
    entries_.push_back({&kTag<S>, std::move(made)});
    return ref;
  }

  // The service of type S when it has been made, else null.
  template <class S>
  S* find() const noexcept {
    for (const Entry& e : entries_) {
      if (e.tag == &kTag<S>) return static_cast<S*>(e.service.get());
    }
    return nullptr;
  }

  // The per-frame step of every service.
  void frame() {
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].service->on_frame();
  }

  // Ends every service, the last made first.
  void shut_down() noexcept {
    while (!entries_.empty()) entries_.pop_back();
  }

 private:
  template <class S>
  static constexpr char kTag = 0;  // its address names the type

  struct Entry {
    const char* tag;
    std::unique_ptr<Service> service;
  };
  std::vector<Entry> entries_;
};

}  // namespace kest
