#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NSObject.hpp"

namespace platform {

class Bundle;

// A packaged interface file. Here a nib is a builder function registered
// under a name in a bundle: instantiating it calls the builder with the
// owner, which makes the top-level objects and connects the owner's outlets.
// The registry lives for the whole process, like files in a bundle.
// Threading: registration from any thread; instantiate on the main thread.
class UINib {
 public:
  using Builder = std::function<std::vector<std::shared_ptr<NSObject>>(NSObject* owner)>;

  // None: the main bundle. A later registration under the same name
  // replaces the earlier one; an empty builder removes it.
  static void registerNib(const std::string& name, const std::shared_ptr<Bundle>& bundle,
                          Builder builder);
  static bool exists(const std::string& name, const std::shared_ptr<Bundle>& bundle);

  UINib(std::string name, std::shared_ptr<Bundle> bundle);
  const std::string& name() const { return name_; }

  // The top-level objects, in order; empty when the bundle holds no nib of
  // this name (where the platform would raise).
  std::vector<std::shared_ptr<NSObject>> instantiate(NSObject* owner) const;

 private:
  std::string name_;
  std::shared_ptr<Bundle> bundle_;
};

}  // namespace platform
