#pragma once

namespace platform {

class AVRoutePickerView;

// What a route picker tells its delegate. Every method is optional: the
// default answers false ("not implemented"), an override answers true.
class AVRoutePickerViewDelegate {
 public:
  virtual ~AVRoutePickerViewDelegate() = default;
  virtual bool routePickerViewWillBeginPresentingRoutes(AVRoutePickerView& picker) {
    (void)picker;
    return false;
  }
  virtual bool routePickerViewDidEndPresentingRoutes(AVRoutePickerView& picker) {
    (void)picker;
    return false;
  }
};

}  // namespace platform
