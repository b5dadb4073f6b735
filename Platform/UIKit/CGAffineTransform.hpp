#pragma once

namespace platform {

// A view's transform, as far as the player moves views: a translation only.
struct CGAffineTransform {
  double tx = 0;
  double ty = 0;

  static CGAffineTransform identity() { return {}; }
  static CGAffineTransform makeTranslation(double tx, double ty) { return {tx, ty}; }
  bool isIdentity() const { return tx == 0 && ty == 0; }

  friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

}  // namespace platform
