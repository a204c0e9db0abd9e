/*
 * Test data that pairs service references with XML text, so that one import takes both good and
 * bad input. The map turns a guide's channel id into references, and the guide's programmes then
 * land under those. The tests assert exact counts, log lines and programme numbers, so adding,
 * dropping or reordering an entry changes their expected values.
 */
#pragma once
// A channel map and an XMLTV guide the EPG tests share: Kelvo One's evening (four programmes),
// Kelvo News on two services, malformed programmes, channels no map names.
#include <ctime>

#include "e2/service/reference.hpp"

namespace kelvo::test::epg {

inline const e2::eServiceReference kOne("1:0:19:1001:401:1:C00000:0:0:0:");
inline const e2::eServiceReference kNews("1:0:1:1003:401:1:C00000:0:0:0:");
// The path's colon is written %3a because plain colons separate the fields of a reference;
// getPath() gives it back decoded.
inline const e2::eServiceReference kNewsStream("4097:0:1:0:0:0:0:0:0:0:http%3a//stream.example/news:");
// The map spells this channel's id Kelvo.Two and the guide kelvo.two; ids compare by case, so
// importing both gives this service no events.
inline const e2::eServiceReference kTwo("1:0:19:1002:401:1:C00000:0:0:0:");

// 2026-01-01 19:00 UTC.
inline constexpr std::time_t kT0 = 1767294000;

// Nine entries leave four references: the repeat of kelvo.one differs only in spaces and counts
// once, while the entries with no valid reference or no id are skipped.
inline constexpr const char* kMap = R"(<?xml version="1.0" encoding="utf-8"?>
<channels>
<!-- 19.2E --><channel id="kelvo.one">1:0:19:1001:401:1:C00000:0:0:0:</channel><!-- Kelvo One -->
<channel id="kelvo.one"> 1:0:19:1001:401:1:C00000:0:0:0: </channel>
<channel id="kelvo.news">1:0:1:1003:401:1:C00000:0:0:0:</channel>
<channel id="kelvo.news">4097:0:1:0:0:0:0:0:0:0:http%3a//stream.example/news:</channel>
<channel id="Kelvo.Two">1:0:19:1002:401:1:C00000:0:0:0:</channel>
<channel id="broken">not a reference</channel>
<channel>1:0:19:1001:401:1:C00000:0:0:0:</channel>
</channels>
)";

// Offsets differ on purpose: 20:00 +0100 is kT0, and 15:30 -0500 is 20:30 UTC, where the film ends
// after 5400 seconds. Late Show has no stop and runs to Night's start, 3600 seconds; Open end has
// no successor and is dropped.
inline constexpr const char* kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="kelvo.one"><display-name>Kelvo One</display-name></channel>
  <programme start="20260101200000 +0100" stop="20260101213000 +0100" channel="kelvo.one">
    <title lang="de">Der Film</title>
    <title lang="en">The Film</title>
    <sub-title lang="en">Part one</sub-title>
    <desc lang="en">A long story.</desc>
    <category lang="en">Movie</category>
    <category lang="en">Comedy</category>
    <category lang="en">Something else</category>
    <rating system="FSK"><value>12</value></rating>
    <video><aspect>16:9</aspect></video>
  </programme>
  <programme start="20260101153000 -0500" stop="20260101160000 -0500" channel="kelvo.one">
    <title>News at Nine</title>
  </programme>
  <programme start="202601012100" channel="kelvo.one"><title>Late Show</title></programme>
  <programme start="20260101220000 Z" stop="20260101230000 +0000" channel="kelvo.one"><title>Night</title></programme>
  <programme start="2026-01-01" stop="20260101230000 +0000" channel="kelvo.one"><title>Bad start</title></programme>
  <programme start="20260101230000 +0000" stop="20260101233000 +0000" channel="kelvo.one"><desc>No title</desc></programme>
  <programme start="20260101233000 +0000" stop="20260101230000 +0000" channel="kelvo.one"><title>Backwards</title></programme>
  <programme start="20260101233000 +0000" stop="20260101235900 +0000"><title>Nowhere</title></programme>
  <programme start="20260101190000 +0000" stop="20260101193000 +0000" channel="kelvo.news"><title>Headlines</title></programme>
  <programme start="20260101193000 +0000" channel="kelvo.news"><title>Open end</title></programme>
  <programme start="20260101190000 +0000" stop="20260101193000 +0000" channel="kelvo.two"><title>Two</title></programme>
  <programme start="20260101190000 +0000" stop="20260101193000 +0000" channel="elsewhere"><title>Else</title></programme>
</tv>
)";

}  // namespace kelvo::test::epg
