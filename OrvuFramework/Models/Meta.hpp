/*
 * Models what is known about one video: its texts, captions, chapters and posters, the stream data
 * for each technology, and the settings of the player. The root table holds the technology
 * messages side by side and reaches the settings through Meta_PlayerConfig, whose options are one
 * level further down. Generic message code works from the tables: fieldTable() ties members to
 * schema numbers and names, and protoEnumCases() names the enum cases. A default-made message has
 * its plain numbers at 0, its switches off and its lists empty. Two tables skip numbers, and those
 * gaps have to stay.
 */
#pragma once

// The `Meta` package: a video's metadata (root `Meta_MetadataTable`, the one type the library
// decodes) and its player configuration (`Meta_PlayerConfigOptions`). Each message is a value
// with the operations of platform::protobuf::MessageBase; enums are open (any int32 number).
// `Meta_MetadataTable` and `Meta_PlayerConfigOptions` keep their fields in copy-on-write
// shared storage: read them with `->`, write through mut(). Member names that differ from the
// proto names (description_p, embedURL, ...) are the schema's; the name tables hold the proto
// names. Values are not thread-safe to change; unchanged values may be read from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "OrvuFramework/Models/ModelSupport.hpp"

namespace orvu {

// The order of the cases carries no ranking; the numbers are the schema's identities and must stay
// as they are when a case is added.
enum class Meta_QualityLabels : std::int32_t {
  mb = 0,
  standardHq = 1,
  standardHd = 2,
  roundedKbps = 3,
  kbps = 4,
  gbPerHour = 5,
  pixels = 6,
  dimension = 7,
  natural = 8,
};
// Only the argument's type matters: it selects this overload among those of the other enums.
constexpr std::array<pb::EnumCase<Meta_QualityLabels>, 9> protoEnumCases(Meta_QualityLabels) {
  using enum Meta_QualityLabels;
  // The spelling of the names is mixed on purpose of the schema, with "MB" beside "kbps" and
  // "ROUNDED_kbps", so a lookup by name must not change the case.
  return {{{mb, "MB"},
           {standardHq, "STANDARD_HQ"},
           {standardHd, "STANDARD_HD"},
           {roundedKbps, "ROUNDED_kbps"},
           {kbps, "kbps"},
           {gbPerHour, "GB_PER_HOUR"},
           {pixels, "PIXELS"},
           {dimension, "DIMENSION"},
           {natural, "NATURAL"}}};
}

enum class Meta_CollapseSettings : std::int32_t {
  chapters = 0,
  speed = 1,
  quality = 2,
  captionSearch = 3,
  // Distinct from saveVideoOffline, which is 6; a list may hold either or both.
  saveOffline = 4,
  captions = 5,
  saveVideoOffline = 6,
};
constexpr std::array<pb::EnumCase<Meta_CollapseSettings>, 7> protoEnumCases(Meta_CollapseSettings) {
  using enum Meta_CollapseSettings;
  // Here the schema names equal the C++ names, but the strings are the schema's side: renaming a
  // case in C++ must leave its string alone.
  return {{{chapters, "chapters"},
           {speed, "speed"},
           {quality, "quality"},
           {captionSearch, "captionSearch"},
           {saveOffline, "saveOffline"},
           {captions, "captions"},
           {saveVideoOffline, "saveVideoOffline"}}};
}

enum class Meta_PlayButtonShape : std::int32_t {
  // The zero case, so an unset shape reads as circle.
  circle = 0,
  square = 1,
};
constexpr std::array<pb::EnumCase<Meta_PlayButtonShape>, 2> protoEnumCases(Meta_PlayButtonShape) {
  using enum Meta_PlayButtonShape;
  return {{{circle, "circle"}, {square, "square"}}};
}

enum class Meta_ElementPosition : std::int32_t {
  // The zero case, so an unset position reads as none and not as a corner.
  none = 0,
  topLeft = 1,
  topRight = 2,
  bottomLeft = 3,
  bottomRight = 4,
  center = 5,
};
constexpr std::array<pb::EnumCase<Meta_ElementPosition>, 6> protoEnumCases(Meta_ElementPosition) {
  using enum Meta_ElementPosition;
  return {{{none, "none"},
           {topLeft, "topLeft"},
           {topRight, "topRight"},
           {bottomLeft, "bottomLeft"},
           {bottomRight, "bottomRight"},
           {center, "center"}}};
}

enum class Meta_MessageDirection : std::int32_t {
  // The zero case, so a language without a direction reads as left to right.
  ltr = 0,
  rtl = 1,
};
constexpr std::array<pb::EnumCase<Meta_MessageDirection>, 2> protoEnumCases(Meta_MessageDirection) {
  using enum Meta_MessageDirection;
  return {{{ltr, "ltr"}, {rtl, "rtl"}}};
}

// These numbers differ from those of orvu::Tech, where fps is 0 and cbcsi is 1; here cbcsi is 1
// and fps is 2. Casting between the two would turn one scheme into another, so convert by name:
// "fps" and "cbcsi" are spelled alike in both.
enum class Meta_TechOptions : std::int32_t {
  dash = 0,
  cbcsi = 1,
  fps = 2,
  zen = 3,
  h6 = 4,
  hlse = 5,
  h1 = 6,
};
constexpr std::array<pb::EnumCase<Meta_TechOptions>, 7> protoEnumCases(Meta_TechOptions) {
  using enum Meta_TechOptions;
  return {{{dash, "dash"},
           {cbcsi, "cbcsi"},
           {fps, "fps"},
           {zen, "zen"},
           {h6, "h6"},
           {hlse, "hlse"},
           {h1, "h1"}}};
}

struct Meta_Posters final : PlainModel<Meta_Posters> {
  static constexpr std::string_view kTypeName = "Meta_Posters";
  std::string url;
  // Plain, so 0 can also mean that no height was given.
  std::uint32_t height{};
  static constexpr auto fieldTable() {
    using F = Meta_Posters;
    return std::tuple{
        pb::Field<1, &F::url>{"url"},
        pb::Field<2, &F::height>{"height"},
    };
  }
};

struct Meta_Cta final : PlainModel<Meta_Cta> {
  static constexpr std::string_view kTypeName = "Meta_Cta";
  std::string id;
  std::string type;
  static constexpr auto fieldTable() {
    using F = Meta_Cta;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::type>{"type"},
    };
  }
};

struct Meta_ErrorMessage final : PlainModel<Meta_ErrorMessage> {
  static constexpr std::string_view kTypeName = "Meta_ErrorMessage";
  // A list, so one message can serve several error codes; finding the text for a code means
  // searching each entry's list.
  std::vector<std::uint32_t> codes;
  std::string msgKey;
  std::string msgDefault;
  static constexpr auto fieldTable() {
    using F = Meta_ErrorMessage;
    return std::tuple{
        pb::Field<1, &F::codes>{"codes"},
        pb::Field<2, &F::msgKey>{"msgKey"},
        pb::Field<3, &F::msgDefault>{"msgDefault"},
    };
  }
};

struct Meta_ErrorMessageLanguage final : PlainModel<Meta_ErrorMessageLanguage> {
  static constexpr std::string_view kTypeName = "Meta_ErrorMessageLanguage";
  std::string id;
  std::string hash;
  // Stored as an open enum, so a switch over it needs a branch for numbers other than 0 and 1.
  Meta_MessageDirection direction{};
  std::string name;
  std::string language;
  static constexpr auto fieldTable() {
    using F = Meta_ErrorMessageLanguage;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::hash>{"hash"},
        pb::Field<3, &F::direction>{"direction"},
        pb::Field<4, &F::name>{"name"},
        pb::Field<5, &F::language>{"language"},
    };
  }
};

struct Meta_Chapters final : PlainModel<Meta_Chapters> {
  static constexpr std::string_view kTypeName = "Meta_Chapters";
  std::string title;
  // Unsigned and whole, as is the root's `duration`, so neither a negative start nor a fraction
  // can be held.
  std::uint32_t startTime{};
  // Bytes, unlike the text ids of Meta_Cta and Meta_ErrorMessageLanguage, so it cannot be compared
  // with those directly.
  pb::Bytes id;
  static constexpr auto fieldTable() {
    using F = Meta_Chapters;
    return std::tuple{
        pb::Field<1, &F::title>{"title"},
        pb::Field<2, &F::startTime>{"startTime"},
        pb::Field<3, &F::id>{"id"},
    };
  }
};

struct Meta_Captions final : PlainModel<Meta_Captions> {
  static constexpr std::string_view kTypeName = "Meta_Captions";
  std::string url;
  std::string lang;
  // Optional, as is captionName, so a missing label differs from an empty one. The plain
  // subtitleName makes no such difference.
  pb::OptionalField<std::string> label;
  // Nothing in this type limits the flag to one entry: a list of captions may have several
  // defaults or none.
  bool isDefault{};
  pb::OptionalField<std::string> captionName;
  std::string subtitleName;
  static constexpr auto fieldTable() {
    using F = Meta_Captions;
    return std::tuple{
        pb::Field<1, &F::url>{"url"},
        pb::Field<2, &F::lang>{"lang"},
        pb::Field<3, &F::label>{"label"},
        pb::Field<4, &F::isDefault>{"isDefault"},
        pb::Field<5, &F::captionName>{"captionName"},
        pb::Field<6, &F::subtitleName>{"subtitleName"},
    };
  }
};

struct Meta_H6 final : PlainModel<Meta_H6> {
  static constexpr std::string_view kTypeName = "Meta_H6";
  // The only member, kept as bytes like the `manifest` of Meta_DASH and Meta_FPS.
  pb::Bytes manifest;
  static constexpr auto fieldTable() {
    using F = Meta_H6;
    return std::tuple{
        pb::Field<1, &F::manifest>{"manifest"},
    };
  }
};

struct Meta_DASH final : PlainModel<Meta_DASH> {
  static constexpr std::string_view kTypeName = "Meta_DASH";
  // One string despite the plural name; the list is fallbackLicenseServers.
  std::string licenseServers;
  pb::Bytes manifest;
  pb::Bytes mpdString;
  std::vector<std::string> fallbackLicenseServers;
  static constexpr auto fieldTable() {
    using F = Meta_DASH;
    // The numbers jump from 2 to 6, so data under 3, 4 or 5 has no member to go to. Closing the
    // gap by giving mpdString number 3 would make existing data under 6 miss it.
    return std::tuple{
        pb::Field<1, &F::licenseServers>{"licenseServers"},
        pb::Field<2, &F::manifest>{"manifest"},
        pb::Field<6, &F::mpdString>{"mpdString"},
        pb::Field<7, &F::fallbackLicenseServers>{"fallbackLicenseServers"},
    };
  }
};

struct Meta_CBCSI final : PlainModel<Meta_CBCSI> {
  static constexpr std::string_view kTypeName = "Meta_CBCSI";
  // The schema spells it "contentId"; the C++ name differs only in capitals.
  std::string contentID;
  std::string licenseServer;
  pb::Bytes urlI;
  std::vector<std::string> fallbackLicenseServers;
  std::vector<std::string> keyIds;
  static constexpr auto fieldTable() {
    using F = Meta_CBCSI;
    // Meta_FPS shares several names with this message but not their numbers:
    // fallbackLicenseServers is 4 here and 5 there, keyIds 5 here and 6 there. Bytes encoded as
    // one type must not be decoded as the other.
    return std::tuple{
        pb::Field<1, &F::contentID>{"contentId"},
        pb::Field<2, &F::licenseServer>{"licenseServer"},
        pb::Field<3, &F::urlI>{"urlI"},
        pb::Field<4, &F::fallbackLicenseServers>{"fallbackLicenseServers"},
        pb::Field<5, &F::keyIds>{"keyIds"},
    };
  }
};

struct Meta_FPS final : PlainModel<Meta_FPS> {
  static constexpr std::string_view kTypeName = "Meta_FPS";
  pb::Bytes manifest;
  std::string licenseServer;
  // Bytes, whereas the contentID of Meta_CBCSI is text.
  pb::Bytes assetID;
  std::string certificate;
  // Separate from licenseServer, so a caller that wants every server has to take that one as well
  // as this list.
  std::vector<std::string> fallbackLicenseServers;
  std::vector<std::string> keyIds;
  static constexpr auto fieldTable() {
    using F = Meta_FPS;
    // Number 1 is the manifest here but the content id in Meta_CBCSI. Both are length-delimited in
    // protobuf, so a mix-up would not show as a wire type error.
    return std::tuple{
        pb::Field<1, &F::manifest>{"manifest"},
        pb::Field<2, &F::licenseServer>{"licenseServer"},
        pb::Field<3, &F::assetID>{"assetId"},
        pb::Field<4, &F::certificate>{"certificate"},
        pb::Field<5, &F::fallbackLicenseServers>{"fallbackLicenseServers"},
        pb::Field<6, &F::keyIds>{"keyIds"},
    };
  }
};

struct Meta_QualityTrackLabels final : PlainModel<Meta_QualityTrackLabels> {
  static constexpr std::string_view kTypeName = "Meta_QualityTrackLabels";
  std::string separator;
  // A list despite its singular name, and its order is kept. Being open enums, the entries may
  // hold numbers without a case, so code that prints them needs a fallback.
  std::vector<Meta_QualityLabels> label;
  static constexpr auto fieldTable() {
    using F = Meta_QualityTrackLabels;
    return std::tuple{
        pb::Field<1, &F::separator>{"separator"},
        pb::Field<2, &F::label>{"label"},
    };
  }
};

struct Meta_CaptionGlobalStyles final : PlainModel<Meta_CaptionGlobalStyles> {
  static constexpr std::string_view kTypeName = "Meta_CaptionGlobalStyles";
  // Color and background are bytes, not text, so they need converting before use as a string.
  pb::Bytes color;
  pb::Bytes backgroundColor;
  std::string padding;
  float captionMaxFont{};
  // A float here, while the captionScaleFactor of Meta_PlayerConfigOptionsFields is a whole
  // number. They are separate fields and may disagree.
  float captionScaleFactor{};
  static constexpr auto fieldTable() {
    using F = Meta_CaptionGlobalStyles;
    return std::tuple{
        pb::Field<1, &F::color>{"color"},
        pb::Field<2, &F::backgroundColor>{"backgroundColor"},
        pb::Field<3, &F::padding>{"padding"},
        pb::Field<4, &F::captionMaxFont>{"captionMaxFont"},
        pb::Field<5, &F::captionScaleFactor>{"captionScaleFactor"},
    };
  }
};

// The fields of `Meta_PlayerConfigOptions`, kept in copy-on-write shared storage.
struct Meta_PlayerConfigOptionsFields {
  pb::Bytes primaryColor;
  // The switches in this struct are plain, so one left out of the data reads as off and cannot be
  // told from one turned off explicitly.
  bool showTimeText{};
  bool showPlayPauseBtn{};
  bool showProgressBar{};
  bool showSpeedControl{};
  bool showQualityControl{};
  bool showCaptionsControl{};
  bool showFullScreen{};
  bool showVolume{};
  bool showForward{};
  bool showBackward{};
  bool enableAirPlay{};
  bool enableChromecast{};
  // On means that something is hidden, as with hideContextMenu, so their unset state leaves it
  // shown, the reverse of the show... switches.
  bool hideControlsOnPause{};
  // Empty when no speeds were given, so check before taking the first one.
  std::vector<double> playbackSpeedOptions;
  std::uint32_t skipDuration{};
  bool enablePiP{};
  bool enableCaptionSearch{};
  bool showReplayAtEnd{};
  bool enableLockControls{};
  bool hideContextMenu{};
  bool showScrubbingPreview{};
  bool enableDoubleTapSkip{};
  bool enableSaveOffline{};
  bool enableKeyboardShortcuts{};
  bool enableAutoResumeLocal{};
  bool conserveVolumeAcrossSession{};
  bool conserveQualityAcrossSession{};
  bool conserveSpeedAcrossSession{};
  bool conserveSelectedCaptionLanguage{};
  bool confirmBeforeAutoResume{};
  // Unsigned and whole: a factor of 1.5 does not fit here, though it does in captionGlobalStyles.
  std::uint32_t captionScaleFactor{};
  // Entries may repeat or hold numbers without a case; the type prevents neither.
  std::vector<Meta_CollapseSettings> collapseInSettings;
  bool enableAboutPlayer{};
  bool enableReportBug{};
  Meta_PlayButtonShape initialPlayButtonShape{};
  Meta_ElementPosition initialDurationPosition{};
  bool enableChapters{};
  bool showCastWhenDeviceReady{};
  bool showClearStorageOption{};
  // Being a message field, this can be absent as a whole, which differs from a present message
  // with an empty separator and no labels.
  pb::MessageField<Meta_QualityTrackLabels> qualityTrackLabels;
  pb::MessageField<Meta_CaptionGlobalStyles> captionGlobalStyles;
  static constexpr auto fieldTable() {
    using F = Meta_PlayerConfigOptionsFields;
    // A protobuf key is the number times 8 plus the wire type, and a bool has wire type 0:
    // showTimeText switched on is the bytes 16 and 1. From skipDuration, number 16, the key takes
    // two bytes. A new option should take a fresh number, 43 or above, and not shift the others.
    return std::tuple{
        pb::Field<1, &F::primaryColor>{"primaryColor"},
        pb::Field<2, &F::showTimeText>{"showTimeText"},
        pb::Field<3, &F::showPlayPauseBtn>{"showPlayPauseBtn"},
        pb::Field<4, &F::showProgressBar>{"showProgressBar"},
        pb::Field<5, &F::showSpeedControl>{"showSpeedControl"},
        pb::Field<6, &F::showQualityControl>{"showQualityControl"},
        pb::Field<7, &F::showCaptionsControl>{"showCaptionsControl"},
        pb::Field<8, &F::showFullScreen>{"showFullScreen"},
        pb::Field<9, &F::showVolume>{"showVolume"},
        pb::Field<10, &F::showForward>{"showForward"},
        pb::Field<11, &F::showBackward>{"showBackward"},
        pb::Field<12, &F::enableAirPlay>{"enableAirPlay"},
        pb::Field<13, &F::enableChromecast>{"enableChromecast"},
        pb::Field<14, &F::hideControlsOnPause>{"hideControlsOnPause"},
        pb::Field<15, &F::playbackSpeedOptions>{"playbackSpeedOptions"},
        pb::Field<16, &F::skipDuration>{"skipDuration"},
        pb::Field<17, &F::enablePiP>{"enablePiP"},
        pb::Field<18, &F::enableCaptionSearch>{"enableCaptionSearch"},
        pb::Field<19, &F::showReplayAtEnd>{"showReplayAtEnd"},
        pb::Field<20, &F::enableLockControls>{"enableLockControls"},
        pb::Field<21, &F::hideContextMenu>{"hideContextMenu"},
        pb::Field<22, &F::showScrubbingPreview>{"showScrubbingPreview"},
        pb::Field<23, &F::enableDoubleTapSkip>{"enableDoubleTapSkip"},
        pb::Field<24, &F::enableSaveOffline>{"enableSaveOffline"},
        pb::Field<25, &F::enableKeyboardShortcuts>{"enableKeyboardShortcuts"},
        pb::Field<26, &F::enableAutoResumeLocal>{"enableAutoResumeLocal"},
        pb::Field<27, &F::conserveVolumeAcrossSession>{"conserveVolumeAcrossSession"},
        pb::Field<28, &F::conserveQualityAcrossSession>{"conserveQualityAcrossSession"},
        pb::Field<29, &F::conserveSpeedAcrossSession>{"conserveSpeedAcrossSession"},
        pb::Field<30, &F::conserveSelectedCaptionLanguage>{"conserveSelectedCaptionLanguage"},
        pb::Field<31, &F::confirmBeforeAutoResume>{"confirmBeforeAutoResume"},
        pb::Field<32, &F::captionScaleFactor>{"captionScaleFactor"},
        pb::Field<33, &F::collapseInSettings>{"collapseInSettings"},
        pb::Field<34, &F::enableAboutPlayer>{"enableAboutPlayer"},
        pb::Field<35, &F::enableReportBug>{"enableReportBug"},
        pb::Field<36, &F::initialPlayButtonShape>{"initialPlayButtonShape"},
        pb::Field<37, &F::initialDurationPosition>{"initialDurationPosition"},
        pb::Field<38, &F::enableChapters>{"enableChapters"},
        pb::Field<39, &F::showCastWhenDeviceReady>{"showCastWhenDeviceReady"},
        pb::Field<40, &F::showClearStorageOption>{"showClearStorageOption"},
        pb::Field<41, &F::qualityTrackLabels>{"qualityTrackLabels"},
        pb::Field<42, &F::captionGlobalStyles>{"captionGlobalStyles"},
    };
  }
};

// Copies share one set of fields until one of them is written, so passing the options by value
// does not copy all 42 members.
struct Meta_PlayerConfigOptions final
    : SharedModel<Meta_PlayerConfigOptions, Meta_PlayerConfigOptionsFields> {
  static constexpr std::string_view kTypeName = "Meta_PlayerConfigOptions";
};

struct Meta_PlayerConfig final : PlainModel<Meta_PlayerConfig> {
  static constexpr std::string_view kTypeName = "Meta_PlayerConfig";
  pb::Bytes id;
  pb::Bytes theme;
  // Options that are absent differ from options present with all switches off; code that treats
  // the two alike would hide controls for a video that has no configuration.
  pb::MessageField<Meta_PlayerConfigOptions> options;
  static constexpr auto fieldTable() {
    using F = Meta_PlayerConfig;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
        pb::Field<2, &F::theme>{"theme"},
        pb::Field<3, &F::options>{"options"},
    };
  }
};

// The fields of `Meta_MetadataTable`, kept in copy-on-write shared storage.
struct Meta_MetadataTableFields {
  std::string title;
  std::string description_p;
  // Whole units only, so it cannot be matched exactly against a fractional playing time.
  std::uint32_t duration{};
  // A ratio such as 16/9 has no exact float form, so compare it with a tolerance. 0 may mean that
  // none was given and must not be used as a divisor.
  float aspectRatio{};
  std::vector<std::string> hostnames;
  std::string embedURL;
  // Kept apart from the fps, dash, cbcs and h6 messages below. Nothing in this type ties an entry
  // to its message, so finding a technology listed does not prove that its stream data is present.
  std::vector<Meta_TechOptions> tech;
  bool audioOnly{};
  pb::OptionalField<std::string> whitelistHref;
  std::vector<Meta_Posters> posters;
  // Optional, so a desired bitrate of 0 stays distinct from no preference.
  pb::OptionalField<std::uint32_t> desiredBitrate;
  pb::MessageField<Meta_PlayerConfig> playerConfig;
  std::vector<Meta_Captions> captions;
  pb::MessageField<Meta_FPS> fps;
  pb::MessageField<Meta_DASH> dash;
  // The member and schema name is cbcs, while its type is Meta_CBCSI and the matching tech case is
  // cbcsi; a search for one spelling misses the others.
  pb::MessageField<Meta_CBCSI> cbcs;
  pb::MessageField<Meta_H6> h6;
  bool lumenoBranding{};
  std::vector<Meta_Chapters> chapters;
  // A single language message, while errorMsgs is a list. They sit side by side, and no member
  // links a message to the language.
  pb::MessageField<Meta_ErrorMessageLanguage> language;
  std::vector<Meta_ErrorMessage> errorMsgs;
  pb::OptionalField<std::string> scrubbingPreviewURL;
  std::vector<std::string> altHosts;
  std::vector<Meta_Cta> ctas;
  std::string version;
  static constexpr auto fieldTable() {
    using F = Meta_MetadataTableFields;
    // The numbers 18 and 21 are skipped and must stay so, as tables encoded with this schema are
    // also kept in the metadata store's property list. Moving lumenoBranding from 19 to 18, for
    // example, would lose its value when a saved table is read back.
    return std::tuple{
        pb::Field<1, &F::title>{"title"},
        pb::Field<2, &F::description_p>{"description"},
        pb::Field<3, &F::duration>{"duration"},
        pb::Field<4, &F::aspectRatio>{"aspectRatio"},
        pb::Field<5, &F::hostnames>{"hostnames"},
        pb::Field<6, &F::embedURL>{"embedUrl"},
        pb::Field<7, &F::tech>{"tech"},
        pb::Field<8, &F::audioOnly>{"audioOnly"},
        pb::Field<9, &F::whitelistHref>{"whitelistHref"},
        pb::Field<10, &F::posters>{"posters"},
        pb::Field<11, &F::desiredBitrate>{"desiredBitrate"},
        pb::Field<12, &F::playerConfig>{"playerConfig"},
        pb::Field<13, &F::captions>{"captions"},
        pb::Field<14, &F::fps>{"fps"},
        pb::Field<15, &F::dash>{"dash"},
        pb::Field<16, &F::cbcs>{"cbcs"},
        pb::Field<17, &F::h6>{"h6"},
        pb::Field<19, &F::lumenoBranding>{"lumenoBranding"},
        pb::Field<20, &F::chapters>{"chapters"},
        pb::Field<22, &F::language>{"language"},
        pb::Field<23, &F::errorMsgs>{"errorMsgs"},
        pb::Field<24, &F::scrubbingPreviewURL>{"scrubbingPreviewUrl"},
        pb::Field<25, &F::altHosts>{"altHosts"},
        pb::Field<26, &F::ctas>{"ctas"},
        pb::Field<27, &F::version>{"version"},
    };
  }
};

// A copy taken before a write through mut() keeps the old values, so a change has to be stored
// back wherever the table was copied from.
struct Meta_MetadataTable final : SharedModel<Meta_MetadataTable, Meta_MetadataTableFields> {
  static constexpr std::string_view kTypeName = "Meta_MetadataTable";
};

}  // namespace orvu
