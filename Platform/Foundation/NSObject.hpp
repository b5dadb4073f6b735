#pragma once

namespace platform {

// The root of the platform's object classes, where code holds objects of
// several kinds in one list (a nib's top-level objects, an owner).
class NSObject {
 public:
  virtual ~NSObject() = default;
  // Sent to each top-level object of a nib once the nib's builder made them
  // all and connected the owner's outlets.
  virtual void awakeFromNib() {}
};

}  // namespace platform
