#pragma once

namespace platform {

// A point, in points; y grows downwards.
struct CGPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
  double width = 0;
  double height = 0;

  friend bool operator==(const CGSize&, const CGSize&) = default;
};

// An origin and a size. The edges read from a rect with a negative size are
// those of the rect it covers.
struct CGRect {
  CGPoint origin;
  CGSize size;

  double width() const { return size.width < 0 ? -size.width : size.width; }
  double height() const { return size.height < 0 ? -size.height : size.height; }
  double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
  double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
  double maxX() const { return minX() + width(); }
  double maxY() const { return minY() + height(); }
  double midX() const { return minX() + width() / 2; }
  double midY() const { return minY() + height() / 2; }

  // Smaller by dx on the left and right and by dy on the top and bottom
  // (larger for negative values).
  CGRect insetBy(double dx, double dy) const {
    return CGRect{{minX() + dx, minY() + dy}, {width() - 2 * dx, height() - 2 * dy}};
  }

  friend bool operator==(const CGRect&, const CGRect&) = default;
};

// Distances inwards from each edge.
struct UIEdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;

  friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

}  // namespace platform
