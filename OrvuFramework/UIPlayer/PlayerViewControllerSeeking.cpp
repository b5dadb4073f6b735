#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"

namespace orvu {

void PlayerViewController::seek(double, const std::optional<std::string>&) {}

void PlayerViewController::completeSeek(bool, const std::function<void(bool)>&, platform::CMTime,
                                        bool) {}

void PlayerViewController::refreshBufferingStateIfPaused() {}

void PlayerViewController::resumeAfterCaptionSearch(bool) {}

void PlayerViewController::handleRemoteCommand(const RemoteCommandAction&) {}

void PlayerViewController::didSelectChapter(const std::string&, double) {}

void PlayerViewController::seekToCaption(std::int64_t) {}

void PlayerViewController::updateCaptionSearchButton(bool, bool) {}

void PlayerViewController::notifyCaptionChange(const std::shared_ptr<ClosedCaptionOptionType>&) {}

}  // namespace orvu
