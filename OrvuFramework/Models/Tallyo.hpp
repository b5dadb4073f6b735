/*
 * Declares enums and message structs together with constexpr tables that describe them, and holds
 * no mutable global state. Each enum has a protoEnumCases overload that pairs its numbers with
 * names. Each message has a kTypeName, and a fieldTable() that ties field numbers and names to
 * data members; for the two shared messages that table sits in a separate fields struct. Members
 * and tables are written by hand side by side, so a change to one needs the same change in the
 * other. Small messages come first and the session that gathers them comes last.
 */
#pragma once

// The `Tallyo` package: the data model of one analytics playback session (root
// `Tallyo_PlaybackSessionTable`). Data types only: the library neither fills nor decodes them,
// but every message has the operations of platform::protobuf::MessageBase and every enum is
// open. `Tallyo_Beat` and `Tallyo_PlaybackSessionTable` keep their fields in copy-on-write
// shared storage: read them with `->`, write through mut(). Spellings follow the schema
// (`langaugesKnown`, `versionMisMatch`, `cbsci`); keyword cases are renamed in C++ only
// (`auto_`), the name tables keep the proto names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "OrvuFramework/Models/ModelSupport.hpp"

namespace orvu {

// The fixed std::int32_t base lets a variable hold a number without an enumerator, such as 7, so a
// switch over this enum needs a path for unlisted numbers. Zero is what a `{}` member starts with,
// so an untouched authType reads as otp.
enum class Tallyo_AuthType : std::int32_t {
  otp = 0,
  token = 1,
};
// The unnamed parameter carries only a type: it selects the overload, and argument-dependent
// lookup finds it because the enum lives in the same namespace. A new enumerator needs a pair here
// and a larger array size. Too many pairs for the size fail to compile, but a forgotten pair does
// not.
constexpr std::array<pb::EnumCase<Tallyo_AuthType>, 2> protoEnumCases(Tallyo_AuthType) {
  using enum Tallyo_AuthType;
  // The outer brace opens std::array, the second its built-in array, and the inner ones the
  // individual pairs.
  return {{{otp, "otp"}, {token, "token"}}};
}

// An untouched sourceType reads as streaming, so offline has to be set explicitly.
enum class Tallyo_SourceType : std::int32_t {
  streaming = 0,
  offline = 1,
};
constexpr std::array<pb::EnumCase<Tallyo_SourceType>, 2> protoEnumCases(Tallyo_SourceType) {
  using enum Tallyo_SourceType;
  return {{{streaming, "streaming"}, {offline, "offline"}}};
}

// Zero is android, so a device whose type was never set cannot be told from an Android one by this
// value alone.
enum class Tallyo_DeviceTypes : std::int32_t {
  android = 0,
  ios = 1,
  web = 2,
};
constexpr std::array<pb::EnumCase<Tallyo_DeviceTypes>, 3> protoEnumCases(Tallyo_DeviceTypes) {
  using enum Tallyo_DeviceTypes;
  return {{{android, "android"}, {ios, "ios"}, {web, "web"}}};
}

// The numbers run from 0 to 17 and from 19 to 45, which gives 18 + 27 = 45 cases. They are the
// numbers that identify an event in the schema, so existing ones must keep their values and a new
// case needs a fresh number.
enum class Tallyo_EventName : std::int32_t {
  metaDataLoadSuccess = 0,
  adaptation = 1,
  saveOfflineAvailable = 2,
  apiConnected = 3,
  captionVisibilityTrue = 4,
  captionVisibilityFalse = 5,
  adaptiveStreamsStart = 6,
  resumedVideoFromClient = 7,
  licenseLoad = 8,
  seeking = 9,
  seeked = 10,
  play = 11,
  pause = 12,
  scriptError = 13,
  metaFailed = 14,
  downloadChanged = 15,
  downloadRemoved = 16,
  downloadError = 17,
  // The number 18 has no enumerator. Closing the gap by shifting the later cases down would change
  // the meaning of every number from 19 on.
  usingPlayerUi = 19,
  chromecastStarted = 20,
  chromecastEnded = 21,
  pipEnter = 22,
  pipExit = 23,
  tags = 24,
  vsize = 25,
  loaded = 26,
  // This case and seekComplete are distinct from seeking (9) and seeked (10); code that matches
  // only one pair does not see events recorded under the other.
  seekStart = 27,
  seekComplete = 28,
  licenseDuration = 29,
  acdc = 30,
  vcdc = 31,
  trackChange = 32,
  videoEnded = 33,
  stop = 34,
  drmSession = 35,
  captionLanguageChange = 36,
  rateChange = 37,
  hlsMeta = 38,
  fullScreenEnter = 39,
  fullScreenExit = 40,
  bufferStart = 41,
  bufferStop = 42,
  mutedError = 43,
  loadError = 44,
  error = 45,
};
// The size is the count of cases, not the highest number plus one. Because of the gap, position
// and number part ways: usingPlayerUi is number 19 but stands at index 18. A lookup must therefore
// compare the stored numbers and not index by them.
constexpr std::array<pb::EnumCase<Tallyo_EventName>, 45> protoEnumCases(Tallyo_EventName) {
  using enum Tallyo_EventName;
  // Two names differ from their enumerators in case: usingPlayerUi is "usingPlayerUI" and
  // drmSession is "DrmSession". Text comparisons must use the table's spelling.
  return {{{metaDataLoadSuccess, "metaDataLoadSuccess"},
           {adaptation, "adaptation"},
           {saveOfflineAvailable, "saveOfflineAvailable"},
           {apiConnected, "apiConnected"},
           {captionVisibilityTrue, "captionVisibilityTrue"},
           {captionVisibilityFalse, "captionVisibilityFalse"},
           {adaptiveStreamsStart, "adaptiveStreamsStart"},
           {resumedVideoFromClient, "resumedVideoFromClient"},
           {licenseLoad, "licenseLoad"},
           {seeking, "seeking"},
           {seeked, "seeked"},
           {play, "play"},
           {pause, "pause"},
           {scriptError, "scriptError"},
           {metaFailed, "metaFailed"},
           {downloadChanged, "downloadChanged"},
           {downloadRemoved, "downloadRemoved"},
           {downloadError, "downloadError"},
           {usingPlayerUi, "usingPlayerUI"},
           {chromecastStarted, "chromecastStarted"},
           {chromecastEnded, "chromecastEnded"},
           {pipEnter, "pipEnter"},
           {pipExit, "pipExit"},
           {tags, "tags"},
           {vsize, "vsize"},
           {loaded, "loaded"},
           {seekStart, "seekStart"},
           {seekComplete, "seekComplete"},
           {licenseDuration, "licenseDuration"},
           {acdc, "acdc"},
           {vcdc, "vcdc"},
           {trackChange, "trackChange"},
           {videoEnded, "videoEnded"},
           {stop, "stop"},
           {drmSession, "DrmSession"},
           {captionLanguageChange, "captionLanguageChange"},
           {rateChange, "rateChange"},
           {hlsMeta, "hlsMeta"},
           {fullScreenEnter, "fullScreenEnter"},
           {fullScreenExit, "fullScreenExit"},
           {bufferStart, "bufferStart"},
           {bufferStop, "bufferStop"},
           {mutedError, "mutedError"},
           {loadError, "loadError"},
           {error, "error"}}};
}

// The numbers do not follow the order of quality: middle is 3 and highest is 2, so comparing with
// `<` would rank middle above highest. Compare for equality instead.
enum class Tallyo_QualityPreference : std::int32_t {
  auto_ = 0,
  lowest = 1,
  highest = 2,
  middle = 3,
};
constexpr std::array<pb::EnumCase<Tallyo_QualityPreference>, 4> protoEnumCases(
    Tallyo_QualityPreference) {
  using enum Tallyo_QualityPreference;
  return {{{auto_, "auto"}, {lowest, "lowest"}, {highest, "highest"}, {middle, "middle"}}};
}

// The numbers are labels and not protocol versions: HDCP 2.2 is stored as 2 and HDCP 2.3 as 3. An
// untouched level reads as disconnected.
enum class Tallyo_HDCPLevel : std::int32_t {
  disconnected = 0,
  unprotected = 1,
  hdcp22 = 2,
  hdcp23 = 3,
};
constexpr std::array<pb::EnumCase<Tallyo_HDCPLevel>, 4> protoEnumCases(Tallyo_HDCPLevel) {
  using enum Tallyo_HDCPLevel;
  // These names cannot be derived from the enumerators by a change of case, as hdcp22 and
  // "HDCP_2_2" show, so each pair has to be spelled out.
  return {{{disconnected, "Disconnected"},
           {unprotected, "Unprotected"},
           {hdcp22, "HDCP_2_2"},
           {hdcp23, "HDCP_2_3"}}};
}

// The number is one below the level in the name, so l3 is stored as 2. In Widevine, L1 is the
// strongest level, which means a smaller number stands for stronger protection and a "at least
// this level" test has to use `<=`.
enum class Tallyo_CdmLevel : std::int32_t {
  l1 = 0,
  l2 = 1,
  l3 = 2,
};
constexpr std::array<pb::EnumCase<Tallyo_CdmLevel>, 3> protoEnumCases(Tallyo_CdmLevel) {
  using enum Tallyo_CdmLevel;
  return {{{l1, "L1"}, {l2, "L2"}, {l3, "L3"}}};
}

// Zero is client, so a resume record whose type was never set also reads as a client resume.
enum class Tallyo_ResumeType : std::int32_t {
  client = 0,
  sdk = 1,
  server = 2,
};
constexpr std::array<pb::EnumCase<Tallyo_ResumeType>, 3> protoEnumCases(Tallyo_ResumeType) {
  using enum Tallyo_ResumeType;
  // The table's names are upper case while the enumerators are lower case, so "client" does not
  // match the first entry in a case-sensitive comparison.
  return {{{client, "CLIENT"}, {sdk, "SDK"}, {server, "SERVER"}}};
}

// Zero is dash, which is therefore what a new session reports until its tech field is set.
enum class Tallyo_TallyoTechOptions : std::int32_t {
  dash = 0,
  cbsci = 1,
  fps = 2,
  zen = 3,
  h6 = 4,
  hlse = 5,
  h1 = 6,
};
constexpr std::array<pb::EnumCase<Tallyo_TallyoTechOptions>, 7> protoEnumCases(
    Tallyo_TallyoTechOptions) {
  using enum Tallyo_TallyoTechOptions;
  return {{{dash, "dash"},
           {cbsci, "cbsci"},
           {fps, "fps"},
           {zen, "zen"},
           {h6, "h6"},
           {hlse, "hlse"},
           {h1, "h1"}}};
}

// Zero is click, so the session's captionSearch field reads as click even when nothing was
// recorded.
enum class Tallyo_CaptionSearch : std::int32_t {
  click = 0,
  search = 1,
  seek = 2,
};
constexpr std::array<pb::EnumCase<Tallyo_CaptionSearch>, 3> protoEnumCases(Tallyo_CaptionSearch) {
  using enum Tallyo_CaptionSearch;
  return {{{click, "click"}, {search, "search"}, {seek, "seek"}}};
}

// The struct passes itself to its base, which lets the base reach the type name and field table
// without virtual calls. The struct is still incomplete when the base is instantiated, so the base
// can use those members only in code that is instantiated later, such as member function bodies.
struct Tallyo_EmbedInfo final : PlainModel<Tallyo_EmbedInfo> {
  // A literal that is independent of the C++ identifier: renaming the struct leaves this text as
  // it was.
  static constexpr std::string_view kTypeName = "Tallyo_EmbedInfo";
  // The `{}` makes scalar members start at zero or false instead of an indeterminate value;
  // strings start empty by themselves. No separate flag records whether a scalar was assigned, so
  // a default and an explicitly stored zero look the same.
  Tallyo_AuthType authType{};
  std::string playbackInfo;
  std::string theme;
  std::string auth;
  Tallyo_SourceType sourceType{};
  bool autoplay{};
  std::uint32_t bufferingGoal{};
  bool loop{};
  std::string plugin;
  // Each entry binds a field number and a member pointer as template arguments and carries the
  // proto name as a value. `&F::authType` works inside the struct because a member function body
  // is compiled as if the class were complete. The return type is deduced, so the function cannot
  // be used before its definition has been seen.
  static constexpr auto fieldTable() {
    using F = Tallyo_EmbedInfo;
    return std::tuple{
        pb::Field<1, &F::authType>{"authType"},
        pb::Field<2, &F::playbackInfo>{"playbackInfo"},
        pb::Field<3, &F::theme>{"theme"},
        pb::Field<4, &F::auth>{"auth"},
        pb::Field<5, &F::sourceType>{"sourceType"},
        pb::Field<6, &F::autoplay>{"autoplay"},
        pb::Field<7, &F::bufferingGoal>{"bufferingGoal"},
        pb::Field<8, &F::loop>{"loop"},
        pb::Field<9, &F::plugin>{"plugin"},
    };
  }
};

// Within each pair the height comes first, so odd field numbers are heights and even ones are
// widths, for example videoHeight 5 and videoWidth 6. All ten members have the same type, so the
// compiler cannot notice two swapped member pointers in the table.
struct Tallyo_Dimension final : PlainModel<Tallyo_Dimension> {
  static constexpr std::string_view kTypeName = "Tallyo_Dimension";
  std::uint32_t availScreenHeight{};
  std::uint32_t availScreenWidth{};
  std::uint32_t screenHeight{};
  std::uint32_t screenWidth{};
  std::uint32_t videoHeight{};
  std::uint32_t videoWidth{};
  std::uint32_t innerWindowHeight{};
  std::uint32_t innerWindowWidth{};
  std::uint32_t outerWindowHeight{};
  std::uint32_t outerWindowWidth{};
  static constexpr auto fieldTable() {
    using F = Tallyo_Dimension;
    return std::tuple{
        pb::Field<1, &F::availScreenHeight>{"availScreenHeight"},
        pb::Field<2, &F::availScreenWidth>{"availScreenWidth"},
        pb::Field<3, &F::screenHeight>{"screenHeight"},
        pb::Field<4, &F::screenWidth>{"screenWidth"},
        pb::Field<5, &F::videoHeight>{"videoHeight"},
        pb::Field<6, &F::videoWidth>{"videoWidth"},
        pb::Field<7, &F::innerWindowHeight>{"innerWindowHeight"},
        pb::Field<8, &F::innerWindowWidth>{"innerWindowWidth"},
        pb::Field<9, &F::outerWindowHeight>{"outerWindowHeight"},
        pb::Field<10, &F::outerWindowWidth>{"outerWindowWidth"},
    };
  }
};

// A message of its own around a single string: the session refers to it through a message field,
// which is encoded differently from a plain string field in protobuf, so the two are not
// interchangeable.
struct Tallyo_Media final : PlainModel<Tallyo_Media> {
  static constexpr std::string_view kTypeName = "Tallyo_Media";
  std::string id;
  static constexpr auto fieldTable() {
    using F = Tallyo_Media;
    return std::tuple{
        pb::Field<1, &F::id>{"id"},
    };
  }
};

struct Tallyo_Device final : PlainModel<Tallyo_Device> {
  static constexpr std::string_view kTypeName = "Tallyo_Device";
  // Starts as android, so fill it together with the strings below; empty strings beside it are the
  // only hint that the record was never filled.
  Tallyo_DeviceTypes type{};
  std::string brand;
  std::string model;
  std::string sdkVersion;
  std::string vendor;
  std::string sdkSessionID;
  // The member sdkSessionID is listed as "sdkSessionId"; the other names match their members.
  static constexpr auto fieldTable() {
    using F = Tallyo_Device;
    return std::tuple{
        pb::Field<1, &F::type>{"type"},     pb::Field<2, &F::brand>{"brand"},
        pb::Field<3, &F::model>{"model"},   pb::Field<4, &F::sdkVersion>{"sdkVersion"},
        pb::Field<5, &F::vendor>{"vendor"}, pb::Field<6, &F::sdkSessionID>{"sdkSessionId"},
    };
  }
};

struct Tallyo_NavigatorProps final : PlainModel<Tallyo_NavigatorProps> {
  static constexpr std::string_view kTypeName = "Tallyo_NavigatorProps";
  std::string languagePreferred;
  // One string and not a list, so several languages have to be joined by whoever writes it; the
  // type sets no separator.
  std::string langaugesKnown;
  std::string platform;
  std::uint32_t concurrency{};
  // With no flag for presence, false here and in online means either a real "no" or a value that
  // was never recorded.
  bool doNotTrack{};
  bool online{};
  std::uint32_t touchPoints{};
  static constexpr auto fieldTable() {
    using F = Tallyo_NavigatorProps;
    return std::tuple{
        pb::Field<1, &F::languagePreferred>{"languagePreferred"},
        pb::Field<2, &F::langaugesKnown>{"langaugesKnown"},
        pb::Field<3, &F::platform>{"platform"},
        pb::Field<4, &F::concurrency>{"concurrency"},
        pb::Field<5, &F::doNotTrack>{"doNotTrack"},
        pb::Field<6, &F::online>{"online"},
        pb::Field<7, &F::touchPoints>{"touchPoints"},
    };
  }
};

// The two HDCP members share one enum type, so swapping them compiles. The same is true of the
// session counts, where nothing here enforces that the open sessions stay within the maximum.
struct Tallyo_WidevineCDM final : PlainModel<Tallyo_WidevineCDM> {
  static constexpr std::string_view kTypeName = "Tallyo_WidevineCDM";
  std::string version;
  std::string deviceUniqueID;
  Tallyo_HDCPLevel hdcpLevel{};
  Tallyo_HDCPLevel maxHdcplevel{};
  std::uint32_t maxNumberOfSessions{};
  std::uint32_t numberOfOpenSessions{};
  std::uint32_t oemCryptoApiVersion{};
  // Starts as l1, the strongest level, so a record that was never filled must not be read as proof
  // of L1.
  Tallyo_CdmLevel securityLevel{};
  std::uint32_t systemID{};
  // Stored independently of securityLevel; the struct can hold l1 together with true here, and
  // code that sets one has to take care of the other.
  bool downgradedToL3{};
  // Three proto names differ from their members in case: "deviceUniqueId", "maxHDCPLevel" and
  // "systemId". Lookups by name need these spellings, while C++ code uses the member names.
  static constexpr auto fieldTable() {
    using F = Tallyo_WidevineCDM;
    return std::tuple{
        pb::Field<1, &F::version>{"version"},
        pb::Field<2, &F::deviceUniqueID>{"deviceUniqueId"},
        pb::Field<3, &F::hdcpLevel>{"hdcpLevel"},
        pb::Field<4, &F::maxHdcplevel>{"maxHDCPLevel"},
        pb::Field<5, &F::maxNumberOfSessions>{"maxNumberOfSessions"},
        pb::Field<6, &F::numberOfOpenSessions>{"numberOfOpenSessions"},
        pb::Field<7, &F::oemCryptoApiVersion>{"oemCryptoApiVersion"},
        pb::Field<8, &F::securityLevel>{"securityLevel"},
        pb::Field<9, &F::systemID>{"systemId"},
        pb::Field<10, &F::downgradedToL3>{"downgradedToL3"},
    };
  }
};

struct Tallyo_Decoder final : PlainModel<Tallyo_Decoder> {
  static constexpr std::string_view kTypeName = "Tallyo_Decoder";
  std::string decoderName;
  // A single string, even though the name is plural; only the enclosing decoder list is a repeated
  // field.
  std::string supportedTypes;
  static constexpr auto fieldTable() {
    using F = Tallyo_Decoder;
    return std::tuple{
        pb::Field<1, &F::decoderName>{"decoderName"},
        pb::Field<2, &F::supportedTypes>{"supportedTypes"},
    };
  }
};

// The two version members and the mismatch flag are plain stored values. Nothing here compares
// versions, so the flag says only what its writer put there.
struct Tallyo_Toolkit final : PlainModel<Tallyo_Toolkit> {
  static constexpr std::string_view kTypeName = "Tallyo_Toolkit";
  std::string name;
  std::string version;
  std::uint32_t versionCode{};
  bool versionMisMatch{};
  static constexpr auto fieldTable() {
    using F = Tallyo_Toolkit;
    return std::tuple{
        pb::Field<1, &F::name>{"name"},
        pb::Field<2, &F::version>{"version"},
        pb::Field<3, &F::versionCode>{"versionCode"},
        pb::Field<4, &F::versionMisMatch>{"versionMisMatch"},
    };
  }
};

struct Tallyo_Android final : PlainModel<Tallyo_Android> {
  static constexpr std::string_view kTypeName = "Tallyo_Android";
  std::string primaryAbi;
  std::string secondaryAbi;
  std::uint32_t apiLevel{};
  std::string device;
  std::string product;
  std::string manufacturer;
  bool isDebug{};
  bool isSigned{};
  // Neither time states its unit, and 32 bits limit what fits: the maximum is 4294967295, which is
  // enough for present-day seconds since 1970 but not for milliseconds, which already exceed a
  // million million.
  std::uint32_t lastBootTime{};
  std::uint32_t lastOsupdateTime{};
  // A repeated field: the vector keeps insertion order, and an empty one stands for no decoders as
  // well as for none recorded.
  std::vector<Tallyo_Decoder> decoder;
  std::string refVersion;
  // The member lastOsupdateTime is listed as "lastOSUpdateTime"; the remaining names match.
  static constexpr auto fieldTable() {
    using F = Tallyo_Android;
    return std::tuple{
        pb::Field<1, &F::primaryAbi>{"primaryAbi"},
        pb::Field<2, &F::secondaryAbi>{"secondaryAbi"},
        pb::Field<3, &F::apiLevel>{"apiLevel"},
        pb::Field<4, &F::device>{"device"},
        pb::Field<5, &F::product>{"product"},
        pb::Field<6, &F::manufacturer>{"manufacturer"},
        pb::Field<7, &F::isDebug>{"isDebug"},
        pb::Field<8, &F::isSigned>{"isSigned"},
        pb::Field<9, &F::lastBootTime>{"lastBootTime"},
        pb::Field<10, &F::lastOsupdateTime>{"lastOSUpdateTime"},
        pb::Field<11, &F::decoder>{"decoder"},
        pb::Field<12, &F::refVersion>{"refVersion"},
    };
  }
};

// The struct does not tie its members together: the two vectors may differ in size, and length is
// stored and not computed from either. A reader should check both sizes before walking the vectors
// side by side.
struct Tallyo_Coverage final : PlainModel<Tallyo_Coverage> {
  static constexpr std::string_view kTypeName = "Tallyo_Coverage";
  std::vector<std::uint32_t> indices;
  std::vector<std::uint32_t> values;
  std::uint32_t length{};
  static constexpr auto fieldTable() {
    using F = Tallyo_Coverage;
    return std::tuple{
        pb::Field<1, &F::indices>{"indices"},
        pb::Field<2, &F::values>{"values"},
        pb::Field<3, &F::length>{"length"},
    };
  }
};

struct Tallyo_Event final : PlainModel<Tallyo_Event> {
  static constexpr std::string_view kTypeName = "Tallyo_Event";
  // Starts at number 0, so an event created without a name reads as metaDataLoadSuccess. Set it
  // before adding the event to a session.
  Tallyo_EventName name{};
  std::string payload;
  std::uint32_t time{};
  static constexpr auto fieldTable() {
    using F = Tallyo_Event;
    return std::tuple{
        pb::Field<1, &F::name>{"name"},
        pb::Field<2, &F::payload>{"payload"},
        pb::Field<3, &F::time>{"time"},
    };
  }
};

// Durations, times and the count are unsigned integers, while the bandwidth, the ratio and the
// rates are doubles. A fraction assigned to an integer member is cut, so 1.9 becomes 1. Zero is
// also the starting value and does not prove that something was measured.
struct Tallyo_PerfMetrics final : PlainModel<Tallyo_PerfMetrics> {
  static constexpr std::string_view kTypeName = "Tallyo_PerfMetrics";
  std::uint32_t metaLoadDuration{};
  std::uint32_t licenseLoadDuration{};
  std::uint32_t meanSeekTime{};
  std::uint32_t joinTime{};
  double meanBandwidth{};
  double rebufferTimeRatio{};
  double rebufferRate{};
  std::uint32_t maxRebufferTime{};
  std::uint32_t rebufferCount{};
  double audioUnderrunRate{};
  double droppedFramesRate{};
  static constexpr auto fieldTable() {
    using F = Tallyo_PerfMetrics;
    return std::tuple{
        pb::Field<1, &F::metaLoadDuration>{"metaLoadDuration"},
        pb::Field<2, &F::licenseLoadDuration>{"licenseLoadDuration"},
        pb::Field<3, &F::meanSeekTime>{"meanSeekTime"},
        pb::Field<4, &F::joinTime>{"joinTime"},
        pb::Field<5, &F::meanBandwidth>{"meanBandwidth"},
        pb::Field<6, &F::rebufferTimeRatio>{"rebufferTimeRatio"},
        pb::Field<7, &F::rebufferRate>{"rebufferRate"},
        pb::Field<8, &F::maxRebufferTime>{"maxRebufferTime"},
        pb::Field<9, &F::rebufferCount>{"rebufferCount"},
        pb::Field<10, &F::audioUnderrunRate>{"audioUnderrunRate"},
        pb::Field<11, &F::droppedFramesRate>{"droppedFramesRate"},
    };
  }
};

// The fields of `Tallyo_Beat`, kept in copy-on-write shared storage.
struct Tallyo_BeatFields {
  // This struct has no base class and no kTypeName, since both belong to the handle type
  // Tallyo_Beat. Scalars are zero-initialised here just as in the plain messages.
  std::uint32_t t{};
  float pt{};
  std::uint32_t bl{};
  // Signed, as is qb, whereas the other integer members are unsigned; a comparison that mixes them
  // converts a negative value to a large positive one.
  std::int32_t st{};
  float tp{};
  std::uint32_t tc{};
  float vo{};
  bool ib{};
  bool is{};
  std::string cc;
  std::int32_t qb{};
  // Starts as auto_, which is number 0.
  Tallyo_QualityPreference qp{};
  bool isInView{};
  bool isWindowInFocus{};
  bool isVideoInFocus{};
  std::uint32_t bw{};
  std::uint32_t fps{};
  // F names the fields struct and not Tallyo_Beat, because the member pointers must refer to the
  // type that declares the members. A new field goes into this struct and this table; the handle
  // below stays unchanged.
  static constexpr auto fieldTable() {
    using F = Tallyo_BeatFields;
    return std::tuple{
        pb::Field<1, &F::t>{"t"},
        pb::Field<2, &F::pt>{"pt"},
        pb::Field<3, &F::bl>{"bl"},
        pb::Field<4, &F::st>{"st"},
        pb::Field<5, &F::tp>{"tp"},
        pb::Field<6, &F::tc>{"tc"},
        pb::Field<7, &F::vo>{"vo"},
        pb::Field<8, &F::ib>{"ib"},
        pb::Field<9, &F::is>{"is"},
        pb::Field<10, &F::cc>{"cc"},
        pb::Field<11, &F::qb>{"qb"},
        pb::Field<12, &F::qp>{"qp"},
        pb::Field<13, &F::isInView>{"isInView"},
        pb::Field<14, &F::isWindowInFocus>{"isWindowInFocus"},
        pb::Field<15, &F::isVideoInFocus>{"isVideoInFocus"},
        pb::Field<16, &F::bw>{"bw"},
        pb::Field<17, &F::fps>{"fps"},
    };
  }
};

// Adds only the type name to its base; the data lives in the fields struct. Under copy-on-write,
// copies can share one set of fields until one of them is written, which keeps copying a long list
// of beats cheap.
struct Tallyo_Beat final : SharedModel<Tallyo_Beat, Tallyo_BeatFields> {
  static constexpr std::string_view kTypeName = "Tallyo_Beat";
};

// Holds a count for video only; there is no audio counterpart, although Tallyo_SelectedTrack
// describes both kinds.
struct Tallyo_TrackCount final : PlainModel<Tallyo_TrackCount> {
  static constexpr std::string_view kTypeName = "Tallyo_TrackCount";
  std::uint32_t video{};
  static constexpr auto fieldTable() {
    using F = Tallyo_TrackCount;
    return std::tuple{
        pb::Field<1, &F::video>{"video"},
    };
  }
};

// The two numeric codes are separate fields of the same type, so swapping them compiles. The two
// texts are likewise independent, and filling payload does not fill displayMsg.
struct Tallyo_Error final : PlainModel<Tallyo_Error> {
  static constexpr std::string_view kTypeName = "Tallyo_Error";
  std::uint32_t internalCode{};
  std::uint32_t orvu{};
  std::string payload;
  std::string displayMsg;
  static constexpr auto fieldTable() {
    using F = Tallyo_Error;
    return std::tuple{
        pb::Field<1, &F::internalCode>{"internalCode"},
        pb::Field<2, &F::orvu>{"orvu"},
        pb::Field<3, &F::payload>{"payload"},
        pb::Field<4, &F::displayMsg>{"displayMsg"},
    };
  }
};

// The bitrate is in whole kilobits per second, so a source value of 128000 bits per second is
// stored as 128.
struct Tallyo_TrackAudio final : PlainModel<Tallyo_TrackAudio> {
  static constexpr std::string_view kTypeName = "Tallyo_TrackAudio";
  std::uint32_t bitrateKbps{};
  std::string language;
  static constexpr auto fieldTable() {
    using F = Tallyo_TrackAudio;
    return std::tuple{
        pb::Field<1, &F::bitrateKbps>{"bitrateKbps"},
        pb::Field<2, &F::language>{"language"},
    };
  }
};

// Uses the same unit as the audio track but is a separate type, so one cannot be assigned to the
// other by mistake.
struct Tallyo_TrackVideo final : PlainModel<Tallyo_TrackVideo> {
  static constexpr std::string_view kTypeName = "Tallyo_TrackVideo";
  std::uint32_t bitrateKbps{};
  static constexpr auto fieldTable() {
    using F = Tallyo_TrackVideo;
    return std::tuple{
        pb::Field<1, &F::bitrateKbps>{"bitrateKbps"},
    };
  }
};

// Audio and video are independent message fields, so setting one does not set the other. The
// message types they wrap are defined above.
struct Tallyo_SelectedTrack final : PlainModel<Tallyo_SelectedTrack> {
  static constexpr std::string_view kTypeName = "Tallyo_SelectedTrack";
  pb::MessageField<Tallyo_TrackAudio> audio;
  pb::MessageField<Tallyo_TrackVideo> video;
  static constexpr auto fieldTable() {
    using F = Tallyo_SelectedTrack;
    return std::tuple{
        pb::Field<1, &F::audio>{"audio"},
        pb::Field<2, &F::video>{"video"},
    };
  }
};

// A default record holds time 0 and type client, which looks the same as a client resume at the
// very start.
struct Tallyo_PlaybackResume final : PlainModel<Tallyo_PlaybackResume> {
  static constexpr std::string_view kTypeName = "Tallyo_PlaybackResume";
  std::uint32_t time{};
  Tallyo_ResumeType type{};
  static constexpr auto fieldTable() {
    using F = Tallyo_PlaybackResume;
    return std::tuple{
        pb::Field<1, &F::time>{"time"},
        pb::Field<2, &F::type>{"type"},
    };
  }
};

// The fields of `Tallyo_PlaybackSessionTable`, kept in copy-on-write shared storage.
struct Tallyo_PlaybackSessionTableFields {
  // Field declaration order follows the field numbers 1 to 27, but only the table assigns the
  // numbers. Moving a member leaves its number unchanged, while renumbering an entry breaks
  // compatibility with data that was encoded before.
  std::string session;
  std::string sessionInitTime;
  pb::MessageField<Tallyo_EmbedInfo> embedInfo;
  pb::MessageField<Tallyo_Dimension> dimensions;
  std::string refURL;
  Tallyo_TallyoTechOptions tech{};
  std::string platform;
  std::string viewer;
  pb::MessageField<Tallyo_Media> media;
  pb::MessageField<Tallyo_Device> device;
  // A plain string with number 11, separate from the structured navigatorProps with number 12;
  // neither is derived from the other here.
  std::string navigator;
  pb::MessageField<Tallyo_NavigatorProps> navigatorProps;
  pb::MessageField<Tallyo_Coverage> coverage;
  // Events are plain messages, so copying this vector copies their strings too, unlike the beats
  // vector, whose elements are copy-on-write handles.
  std::vector<Tallyo_Event> events;
  pb::MessageField<Tallyo_PerfMetrics> playerPerf;
  Tallyo_CaptionSearch captionSearch{};
  bool isUienabled{};
  pb::MessageField<Tallyo_TrackCount> trackCount;
  std::vector<Tallyo_Beat> beats;
  pb::MessageField<Tallyo_Error> error;
  pb::MessageField<Tallyo_SelectedTrack> selectedTrack;
  std::string downloadLocation;
  pb::MessageField<Tallyo_PlaybackResume> resumed;
  pb::MessageField<Tallyo_Android> android;
  std::uint32_t watermarkCount{};
  pb::MessageField<Tallyo_Toolkit> toolkit;
  pb::MessageField<Tallyo_WidevineCDM> widevineCdm;
  // Three names differ from their members in case: refURL is "refUrl", isUienabled is
  // "isUIEnabled" and widevineCdm is "widevineCDM".
  static constexpr auto fieldTable() {
    using F = Tallyo_PlaybackSessionTableFields;
    return std::tuple{
        pb::Field<1, &F::session>{"session"},
        pb::Field<2, &F::sessionInitTime>{"sessionInitTime"},
        pb::Field<3, &F::embedInfo>{"embedInfo"},
        pb::Field<4, &F::dimensions>{"dimensions"},
        pb::Field<5, &F::refURL>{"refUrl"},
        pb::Field<6, &F::tech>{"tech"},
        pb::Field<7, &F::platform>{"platform"},
        pb::Field<8, &F::viewer>{"viewer"},
        pb::Field<9, &F::media>{"media"},
        pb::Field<10, &F::device>{"device"},
        pb::Field<11, &F::navigator>{"navigator"},
        pb::Field<12, &F::navigatorProps>{"navigatorProps"},
        pb::Field<13, &F::coverage>{"coverage"},
        pb::Field<14, &F::events>{"events"},
        pb::Field<15, &F::playerPerf>{"playerPerf"},
        pb::Field<16, &F::captionSearch>{"captionSearch"},
        pb::Field<17, &F::isUienabled>{"isUIEnabled"},
        pb::Field<18, &F::trackCount>{"trackCount"},
        pb::Field<19, &F::beats>{"beats"},
        pb::Field<20, &F::error>{"error"},
        pb::Field<21, &F::selectedTrack>{"selectedTrack"},
        pb::Field<22, &F::downloadLocation>{"downloadLocation"},
        pb::Field<23, &F::resumed>{"resumed"},
        pb::Field<24, &F::android>{"android"},
        pb::Field<25, &F::watermarkCount>{"watermarkCount"},
        pb::Field<26, &F::toolkit>{"toolkit"},
        pb::Field<27, &F::widevineCdm>{"widevineCDM"},
    };
  }
};

// The handle for a whole session. Sharing matters more here than for a beat, since the fields
// include two growing lists and many nested messages that a copy would otherwise duplicate at
// once.
struct Tallyo_PlaybackSessionTable final
    : SharedModel<Tallyo_PlaybackSessionTable, Tallyo_PlaybackSessionTableFields> {
  static constexpr std::string_view kTypeName = "Tallyo_PlaybackSessionTable";
};

}  // namespace orvu
