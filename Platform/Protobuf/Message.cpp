/*
 * Hashes a message by running its own walk through a fresh HashVisitor, which never stops it.
 */
#include "Platform/Protobuf/Message.hpp"

#include "Platform/Protobuf/HashVisitor.hpp"

namespace platform::protobuf {

std::size_t Message::hashValue() const {
  HashVisitor visitor;
  traverse(visitor);
  return visitor.finish();
}

}  // namespace platform::protobuf
