#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace platform::protobuf {

// Copy-on-write storage for a message's fields. A copy shares the storage object (one
// reference-count increment); mut() first gives the holder a storage object of its own when
// any other holder shares it. All default-constructed holders share one default storage
// object per type, created on first use and never freed, so it is never written in place.
// Holders on different threads may copy and release one storage object concurrently; a single
// holder is not itself thread-safe.
template <class T>
class SharedStorage {
 public:
  SharedStorage() noexcept : node_(defaultNode()) { retain(node_); }
  SharedStorage(const SharedStorage& other) noexcept : node_(other.node_) { retain(node_); }
  SharedStorage(SharedStorage&& other) noexcept : node_(std::exchange(other.node_, defaultNode())) {
    retain(other.node_);
  }
  SharedStorage& operator=(const SharedStorage& other) noexcept {
    retain(other.node_);
    release(node_);
    node_ = other.node_;
    return *this;
  }
  SharedStorage& operator=(SharedStorage&& other) noexcept {
    if (this != &other) std::swap(node_, other.node_);
    return *this;
  }
  ~SharedStorage() { release(node_); }

  const T& get() const { return node_->value; }

  T& mut() {
    if (node_->refs.load(std::memory_order_acquire) != 1) {
      Node* own = node_ == defaultNode() ? new Node() : new Node(node_->value);
      release(node_);
      node_ = own;
    }
    return node_->value;
  }

  bool sharesWith(const SharedStorage& other) const { return node_ == other.node_; }
  bool isDefault() const { return node_ == defaultNode(); }

 private:
  struct Node {
    Node() = default;
    explicit Node(const T& copy) : value(copy) {}
    std::atomic<std::uint32_t> refs{1};
    T value;
  };

  static Node* defaultNode() {
    static Node* const node = new Node();  // holds its own reference for ever
    return node;
  }
  static void retain(Node* node) { node->refs.fetch_add(1, std::memory_order_relaxed); }
  static void release(Node* node) {
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
  }

  Node* node_;
};

}  // namespace platform::protobuf
