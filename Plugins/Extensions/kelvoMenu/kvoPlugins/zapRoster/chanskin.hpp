/*
 * Holds two complete screen layouts as constant XML text and declares the function that publishes
 * them; there is no layout logic here. The host's skin parser reads the XML at run time, so the
 * compiler cannot notice a broken tag or a misspelt attribute. The `name` and `source` attributes
 * tie each widget to a component of the screen that uses the layout, and `convert type` and
 * `render` name the classes that feed and draw it, so renaming any of these must be matched on the
 * Python side. The layouts share no text: a change meant for both has to be made in each.
 */
#pragma once
// The two layouts of the channel-selection sub-plug-in's screen (another party's, which picks
// one and applies it), published as the strings of the module
// Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.chanskin: `zapRosterskin`, the screen
// "zapRoster" with the live picture and the playing service's number, and `zapRosterNOPIPskin`,
// the screen "zapRosterNOPIP" without them. Pixels of a 1280x720 desktop, not scaled.
//
// Beside the host's converters and renderers they name the recording converter (the recorded
// channel in red over a thin progress bar, in the top band or under the picon) and, in the first
// layout, the service-number mode of the extended service information converter. The pictures
// are those of the sub-plug-in's kvoTeam folder.

namespace kelvo::chanskin {

// The dotted name must stay equal to the one importers write, since Python finds a module by that
// exact text. The pixmap paths in both layouts spell out the same package folder as absolute paths
// under /usr/lib/enigma2/python and are not built from this constant, so moving the package means
// changing them as well. Being `inline constexpr` in a header, it is one object however many
// sources include it.
inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.zapRoster.chanskin";

// clang-format off
inline constexpr const char* kSkinWithPicture = R"XML(
	<screen name="zapRoster" position="0,8" size="1280,705" title="Channel Selection" flags="wfNoBorder" backgroundColor="#00000000">
		<widget name="list" position="40,60" size="622,450" zPosition="2" scrollbarMode="showOnDemand" transparent="1" foregroundColor="#ffffff" colorServiceDescription="#999999" colorServiceDescriptionSelected="#fdfdfe" foregroundColorServiceNotAvail="#666666" serviceItemHeight="30" serviceNumberFont="Regular;19" serviceNameFont="Regular;21" serviceInfoFont="Regular;18" itemHeight="30" />
		<widget name="list2" position="677,240" size="559,270" zPosition="2" scrollbarMode="showOnDemand" transparent="1" foregroundColor="#999999" noWrap="1" />
		<widget name="key_red" position="63,663" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_green" position="196,663" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_yellow" position="342,663" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_blue" position="495,663" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget source="ServiceEvent" render="Label" position="173,549" size="1063,108" zPosition="1" font="Regular; 18" foregroundColor="#999999" valign="top" transparent="1">
			<convert type="EventName">ExtendedDescription</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="36,523" size="65,22" zPosition="3" font="Regular; 19" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">StartTime</convert>
			<convert type="ClockToText" />
		</widget>
		<widget source="ServiceEvent" render="Label" position="94,523" size="69,22" zPosition="3" font="Regular; 19" halign="right" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">EndTime</convert>
			<convert type="ClockToText">Format:%H:%M</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="177,524" size="632,21" zPosition="3" font="Regular; 18" halign="left" foregroundColor="#ffffff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventName">Name</convert>
		</widget>
		<widget source="ServiceEvent" render="Progress" position="173,525" size="633,20" zPosition="2" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/progresoav.png" borderWidth="1" borderColor="#ffffff">
			<convert type="EventTime">Progress</convert>
		</widget>
		<widget source="session.CurrentService" render="Label" position="1082,43" size="64,19" zPosition="3" font="Regular; 16" halign="right" transparent="1" valign="center" noWrap="1">
			<convert type="svcdossier">Number</convert>
		</widget>
		<widget source="session.CurrentService" render="Label" position="804,43" size="275,19" zPosition="3" font="Regular; 16" transparent="1" valign="center" foregroundColor="#53a9ff" noWrap="1">
			<convert type="ServiceName">Name</convert>
		</widget>
		<widget name="ititulo" position="38,15" size="220,21" zPosition="4" font="Regular; 16" halign="left" backgroundColor="#00000000" foregroundColor="#53a9ff" transparent="1" noWrap="1" />
		<widget name="icanal" position="262,15" size="758,21" zPosition="4" font="Regular; 16" halign="left" backgroundColor="#00000000" foregroundColor="#999999" transparent="1" noWrap="1" />
		<widget source="session.RecordState" render="Label" position="1024,15" size="147,21" zPosition="12" font="Regular;15" valign="center" halign="left" foregroundColor="#ff4040" transparent="1" noWrap="1">
			<convert type="recbadge">Canal</convert>
		</widget>
		<widget source="session.RecordState" render="Progress" position="1024,36" size="215,2" zPosition="13" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/progreso.png" borderWidth="0" transparent="1">
			<convert type="recbadge">Progress</convert>
		</widget>
		<widget source="session.RecordState" render="FixedLabel" position="1024,36" size="215,2" zPosition="11" text=" " backgroundColor="#22363636">
			<convert type="ConditionalShowHide" />
		</widget>
		<widget name="img_picon" position="53,557" size="100,60" zPosition="10" transparent="1" />
		<eLabel name="banda1" position="0,11" size="1282,30" backgroundColor="#10000000" />
		<eLabel name="banda2" position="2,660" size="1282,30" backgroundColor="#10000000" />
		<widget source="ServiceEvent" render="Label" position="991,518" size="245,31" zPosition="3" font="Regular; 16" transparent="1" valign="center" foregroundColor="#53a9ff" halign="right">
			<convert type="ServiceName">Name</convert>
		</widget>
		<widget name="flecha_abj" position="315,523" size="20,10" zPosition="20" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoDown.png" alphatest="blend" />
		<widget name="flecha_arr" position="315,51" size="20,10" zPosition="20" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoUp.png" alphatest="blend" />
		<widget name="linea_arr" position="28,48" size="634,2" zPosition="10" backgroundColor="#eac448" />
		<widget name="linea_abj" position="28,514" size="634,2" zPosition="10" backgroundColor="#eac448" />
		<widget name="flecha_medio" position="663,294" size="10,20" zPosition="10" alphatest="blend" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoRight.png" />
		<widget name="key_info" position="944,663" size="195,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget name="key_menu" position="1154,663" size="163,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget source="ServiceEvent" render="Label" position="910,524" size="122,21" zPosition="3" font="Regular; 16" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">StartTime</convert>
			<convert type="ClockToText">Format:%d-%m-%Y</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="811,523" size="103,21" zPosition="3" font="Regular; 18" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">Remaining</convert>
			<convert type="RemainingToText">InMinutes</convert>
		</widget>
		<widget name="key_chmas" position="794,663" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget name="key_chmenos" position="645,663" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<ePixmap name="pix_rojo" position="28,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/red.png" alphatest="blend" />
		<ePixmap name="pix_verde" position="162,664" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/green.png" alphatest="blend" />
		<ePixmap name="pix_amarillo" position="308,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/yellow.png" alphatest="blend" />
		<ePixmap name="pix_azul" position="460,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/blue.png" alphatest="blend" />
		<ePixmap name="pix_info" position="910,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/info.png" alphatest="blend" />
		<ePixmap name="pix_menu" position="1119,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/menu.png" alphatest="blend" />
		<ePixmap name="pix_chmenos" position="611,662" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/chmenos.png" alphatest="blend" />
		<ePixmap name="pix_chmas" position="760,663" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/chmas.png" alphatest="blend" />
		<eLabel name="bandaver" position="167,523" size="2,134" zPosition="10" backgroundColor="#10333333" />
		<widget name="infodch" position="701,285" size="521,177" zPosition="20" font="Regular; 18" transparent="1" backgroundColor="#000000" foregroundColor="#777777" halign="center" />
		<widget source="global.CurrentTime" render="Label" position="1174,16" size="65,19" zPosition="1" font="Regular; 17" halign="right" backgroundColor="#000000" transparent="1" foregroundColor="#ffffff">
			<convert type="ClockToText" />
		</widget>
		<widget source="session.VideoPicture" render="Pig" position="804,62" size="343,174" zPosition="-1" backgroundColor="#ff000000" />
		<widget name="servicelist_arr" position="0,0" size="20,20" zPosition="9" alphatest="blend" transparent="1" />
		<widget name="servicelist_abj" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
		<widget name="eventos_arr" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
		<widget name="eventos_abj" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
	</screen>)XML";

inline constexpr const char* kSkinWithoutPicture = R"XML(
	<screen name="zapRosterNOPIP" position="0,6" size="1281,705" title="Channel Selection" flags="wfNoBorder" backgroundColor="#30000000">
		<widget name="list" position="40,60" size="622,450" zPosition="2" scrollbarMode="showOnDemand" transparent="1" foregroundColor="#ffffff" colorServiceDescription="#999999" colorServiceDescriptionSelected="#fdfdfe" foregroundColorServiceNotAvail="#666666" serviceItemHeight="30" serviceNumberFont="Regular;19" serviceNameFont="Regular;21" serviceInfoFont="Regular;18" itemHeight="30" />
		<widget name="list2" position="677,65" size="566,450" zPosition="2" scrollbarMode="showOnDemand" transparent="1" foregroundColor="#999999" />
		<widget name="key_red" position="63,668" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_green" position="196,668" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_yellow" position="342,668" size="150,25" zPosition="1" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget name="key_blue" position="495,668" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" noWrap="1" />
		<widget source="ServiceEvent" render="Label" position="173,554" size="1070,108" zPosition="1" font="Regular; 18" foregroundColor="#999999" valign="top" transparent="1">
			<convert type="EventName">ExtendedDescription</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="41,528" size="65,22" zPosition="3" font="Regular; 19" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">StartTime</convert>
			<convert type="ClockToText" />
		</widget>
		<widget source="ServiceEvent" render="Label" position="94,528" size="69,22" zPosition="3" font="Regular; 19" halign="right" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">EndTime</convert>
			<convert type="ClockToText">Format:%H:%M</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="177,529" size="632,21" zPosition="3" font="Regular; 18" halign="left" foregroundColor="#ffffff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventName">Name</convert>
		</widget>
		<widget source="ServiceEvent" render="Progress" position="173,530" size="633,20" zPosition="2" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/progresoav.png" borderWidth="1" borderColor="#ffffff">
			<convert type="EventTime">Progress</convert>
		</widget>
		<widget source="session.CurrentService" render="Label" position="1025,20" size="150,21" zPosition="3" font="Regular; 16" transparent="1" valign="center" foregroundColor="#53a9ff" noWrap="1">
			<convert type="ServiceName">Name</convert>
		</widget>
		<widget name="ititulo" position="38,20" size="220,21" zPosition="4" font="Regular; 16" halign="left" backgroundColor="#00000000" foregroundColor="#53a9ff" transparent="1" noWrap="1" />
		<widget name="icanal" position="265,20" size="758,21" zPosition="4" font="Regular; 16" halign="left" backgroundColor="#00000000" foregroundColor="#999999" transparent="1" noWrap="1" />
		<widget source="session.RecordState" render="Label" position="39,633" size="124,21" zPosition="12" font="Regular;15" valign="center" halign="left" foregroundColor="#ff4040" transparent="1" noWrap="1">
			<convert type="recbadge">Canal</convert>
		</widget>
		<widget source="session.RecordState" render="Progress" position="40,656" size="124,2" zPosition="13" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/progreso.png" borderWidth="0" transparent="1">
			<convert type="recbadge">Progress</convert>
		</widget>
		<widget source="session.RecordState" render="FixedLabel" position="40,656" size="124,2" zPosition="11" text=" " backgroundColor="#22363636">
			<convert type="ConditionalShowHide" />
		</widget>
		<widget name="img_picon" position="53,562" size="100,60" zPosition="10" transparent="1" />
		<eLabel name="banda1" position="0,16" size="1282,30" backgroundColor="#10000000" />
		<eLabel name="banda2" position="2,665" size="1282,30" backgroundColor="#10000000" />
		<widget source="ServiceEvent" render="Label" position="991,523" size="252,31" zPosition="3" font="Regular; 16" transparent="1" valign="center" foregroundColor="#53a9ff" halign="right">
			<convert type="ServiceName">Name</convert>
		</widget>
		<widget name="flecha_abj" position="315,523" size="20,10" zPosition="20" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoDown.png" alphatest="blend" />
		<widget name="flecha_arr" position="315,51" size="20,10" zPosition="20" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoUp.png" alphatest="blend" />
		<widget name="linea_arr" position="28,63" size="634,2" zPosition="10" backgroundColor="#eac448" />
		<widget name="linea_abj" position="28,514" size="634,2" zPosition="10" backgroundColor="#eac448" />
		<widget name="flecha_medio" position="663,294" size="10,20" zPosition="10" alphatest="blend" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/kvoRight.png" />
		<widget name="key_info" position="944,668" size="195,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget name="key_menu" position="1154,668" size="163,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget source="ServiceEvent" render="Label" position="910,529" size="122,21" zPosition="3" font="Regular; 16" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">StartTime</convert>
			<convert type="ClockToText">Format:%d-%m-%Y</convert>
		</widget>
		<widget source="ServiceEvent" render="Label" position="811,528" size="103,21" zPosition="3" font="Regular; 18" halign="left" foregroundColor="#53a9ff" shadowColor="#000000" shadowOffset="-1,-1" transparent="1">
			<convert type="EventTime">Remaining</convert>
			<convert type="RemainingToText">InMinutes</convert>
		</widget>
		<widget name="key_chmas" position="794,669" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<widget name="key_chmenos" position="645,668" size="150,25" zPosition="2" font="Regular; 16" halign="left" transparent="1" />
		<ePixmap name="pix_rojo" position="28,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/red.png" alphatest="blend" />
		<ePixmap name="pix_verde" position="162,669" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/green.png" alphatest="blend" />
		<ePixmap name="pix_amarillo" position="308,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/yellow.png" alphatest="blend" />
		<ePixmap name="pix_azul" position="460,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/blue.png" alphatest="blend" />
		<ePixmap name="pix_info" position="910,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/info.png" alphatest="blend" />
		<ePixmap name="pix_menu" position="1119,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/menu.png" alphatest="blend" />
		<ePixmap name="pix_chmenos" position="611,667" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/chmenos.png" alphatest="blend" />
		<ePixmap name="pix_chmas" position="760,668" size="35,25" zPosition="5" pixmap="/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/kvoPlugins/zapRoster/kvoTeam/chmas.png" alphatest="blend" />
		<eLabel name="bandaver" position="167,528" size="2,134" zPosition="10" backgroundColor="#10333333" />
		<widget name="infodch" position="782,79" size="358,177" zPosition="20" font="Regular; 18" transparent="1" backgroundColor="#000000" foregroundColor="#777777" halign="center" />
		<widget source="global.CurrentTime" render="Label" position="1174,21" size="65,19" zPosition="1" font="Regular; 17" halign="right" backgroundColor="#000000" transparent="1" foregroundColor="#ffffff">
			<convert type="ClockToText" />
		</widget>
		<widget name="servicelist_arr" position="0,0" size="20,20" zPosition="9" alphatest="blend" transparent="1" />
		<widget name="servicelist_abj" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
		<widget name="eventos_arr" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
		<widget name="eventos_abj" position="0,0" size="20,20" zPosition="19" alphatest="blend" transparent="1" />
	</screen>)XML";

// clang-format on

// Publishes the module (once).
void registerModule();

}  // namespace kelvo::chanskin
