// The service database from Python, as plug-ins use it: eServiceCenter's lists and their
// editors, static service information, eDVBDB, ServiceReference, ConvertToHumanReadable and
// nimmanager.
#include <gtest/gtest.h>

#include <string>

#include "boxtest.hpp"
#include "e2/python/python.hpp"

namespace {

using kelvo::test::BoxTest;

// Gives each test a small box whose files refer to one another: the bouquets name services from
// lamedb, the satellite transponder sits at a position listed in satellites.xml, and the two
// tuners are one satellite and one cable. Changing an id, a name or a position in one file means
// following it through the others and the expected values below.
class ServiceCenterPython : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    // The satellite line reads as frequency, symbol rate, polarization 1, FEC 3, position 192,
    // inversion 2, flags 0, system 1, modulation 2, rolloff 0 and pilot 2. The cable line has
    // inversion 2 before modulation 5. In "c:000200" the first two digits are the kind of PID and
    // the rest its value, giving video PID 0x200. The C: entries are the CA ids that make Kelvo
    // One count as crypted.
    writeBoxFile("/etc/enigma2/lamedb",
                 "eDVB services /4/\ntransponders\n"
                 "00c00000:0401:0001\n\ts 11778000:27500000:1:3:192:2:0:1:2:0:2\n/\n"
                 "ffff0000:0011:0085\n\tc 346000000:6900000:2:5:0:0:0\n/\n"
                 "end\nservices\n"
                 "1001:00c00000:0401:0001:25:0:0\nKelvo One\np:Kelvo,c:000200,C:0d95,C:1830\n"
                 "1003:00c00000:0401:0001:1:0:0\nKelvo News\np:Kelvo\n"
                 "0011:ffff0000:0011:0085:1:0:0\nCable One\np:Cablecom\n"
                 "end\n");
    writeBoxFile("/etc/enigma2/bouquets.tv",
                 "#NAME User - bouquets (TV)\n"
                 "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n");
    // One satellite service, one marker and one cable service. The service lines carry no names,
    // so those have to come from lamedb, while the marker brings its own.
    writeBoxFile("/etc/enigma2/userbouquet.favourites.tv",
                 "#NAME Favourites (TV)\n#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n"
                 "#SERVICE 1:64:1:0:0:0:0:0:0:0::Family\n#DESCRIPTION Family\n"
                 "#SERVICE 1:0:1:11:11:85:FFFF0000:0:0:0:\n");
    // Westa is written first and with a negative position. West positions are counted on from 3600
    // tenths of a degree, so -300 becomes 3300 and sorts after 192.
    writeBoxFile("/etc/tuxbox/satellites.xml",
                 "<satellites><sat name=\"Westa\" flags=\"0\" position=\"-300\"/>"
                 "<sat name=\"Kelvosat\" flags=\"1\" position=\"192\"/></satellites>");
    writeBoxFile("/proc/bus/nim_sockets",
                 "NIM Socket 0:\n\tType: DVB-S2\n\tName: Kelvo S2\n\tFrontend_Device: 0\n"
                 "NIM Socket 1:\n\tType: DVB-C\n\tName: Kelvo C\n\tFrontend_Device: 1\n");
    python();
  }
  // A failing snippet is recorded without ending the test, so the file comparisons that follow it
  // still run.
  void run(const std::string& code) {
    try {
      e2::python::exec(code);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
};

TEST_F(ServiceCenterPython, ListsContentAndInformation) {
  // Each letter of the format picks a column: S the text, C the text without the name, N the name,
  // R a reference object, and an unknown letter such as X gives None. One letter gives a flat
  // list, several give tuples. getContent does not use up the entries getNext walks through, and
  // past the end getNext keeps giving invalid references. A missing bouquet is an empty list, but
  // an invalid reference gives None. A negative getInfo result points elsewhere: -2 to
  // getInfoString, -3 to getInfoObject. The satellite query leaves out Westa, which has no service
  // in lamedb.
  run(R"PY(
from enigma import eServiceCenter, eServiceReference, iServiceInformation, iStaticServiceInformation
from ServiceReference import ServiceReference
sc = eServiceCenter.getInstance()
root = eServiceReference('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "bouquets.tv" ORDER BY bouquet')
fav_text = '1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "userbouquet.favourites.tv" ORDER BY bouquet'
tops = sc.list(root)
assert tops
assert tops.getContent('SN', True) == [(fav_text, 'Favourites (TV)')], tops.getContent('SN', True)
first = tops.getNext()
assert first.valid() and first.flags & eServiceReference.isDirectory and first.toString() == fav_text
assert not tops.getNext().valid() and not tops.getNext().valid()

fav = sc.list(first)
assert fav.getContent('N') == ['Kelvo One', 'Family', 'Cable One']
assert fav.getContent('S') == ['1:0:19:1001:401:1:C00000:0:0:0:', '1:64:1:0:0:0:0:0:0:0::Family',
                               '1:0:1:11:11:85:FFFF0000:0:0:0:']
rn = fav.getContent('RN')
assert isinstance(rn[0][0], eServiceReference) and rn[0][1] == 'Kelvo One' and rn[1][0].flags & eServiceReference.isMarker
assert fav.getContent('CX') == [('1:0:19:1001:401:1:C00000:0:0:0:', None), ('1:64:1:0:0:0:0:0:0:0:', None),
                                ('1:0:1:11:11:85:FFFF0000:0:0:0:', None)]
empty = sc.list(eServiceReference('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "userbouquet.none.tv" ORDER BY bouquet'))
assert empty and empty.getContent('SN', True) == [] and not empty.getNext().valid()
assert sc.list(eServiceReference()) is None and sc.info(eServiceReference()) is None

one = rn[0][0]
info = sc.info(one)
assert isinstance(info, iStaticServiceInformation)
I = iServiceInformation
assert info.getName(one) == 'Kelvo One' and info.getName(first) == 'Favourites (TV)'
assert info.getInfoString(one, I.sServiceref) == '1:0:19:1001:401:1:C00000:0:0:0:'
assert info.getInfoString(one, I.sProvider) == 'Kelvo'
assert (info.getInfo(one, I.sSID), info.getInfo(one, I.sVideoPID), info.getInfo(one, I.sIsCrypted)) == (0x1001, 0x200, 1)
assert info.getInfo(one, I.sServiceref) == I.resIsString and info.getInfo(one, I.sTransponderData) == I.resIsPyObject
assert info.getInfo(one, I.sAspect) == I.resNA == -1
assert info.getInfoObject(one, I.sCAIDs) == [0x0d95, 0x1830]
assert info.getInfoObject(one, I.sTransponderData) == {
    'tuner_type': 'DVB-S', 'frequency': 11778000, 'symbol_rate': 27500000, 'polarization': 1, 'fec_inner': 3,
    'orbital_position': 192, 'inversion': 2, 'system': 1, 'modulation': 2, 'rolloff': 0, 'pilot': 2}
cable = info.getInfoObject(rn[2][0], I.sTransponderData)
assert cable == {'tuner_type': 'DVB-C', 'frequency': 346000000, 'symbol_rate': 6900000, 'modulation': 5,
                 'inversion': 2, 'fec_inner': 0, 'system': 0}, cable
assert info.getInfoObject(rn[1][0], I.sTransponderData) is None
assert info.getEvent(one) is None and info.getLength(one) == -1
assert info.isPlayable(one) == 1 and info.isPlayable(rn[1][0]) == 0

sr = ServiceReference('1:0:1:1003:401:1:C00000:0:0:0:')
assert sr.getServiceName() == 'Kelvo News' and sr.isRecordable()
assert sr.info().getInfoObject(sr.ref, I.sTransponderData)['tuner_type'] == 'DVB-S'
assert ServiceReference(fav_text).getServiceName() == 'Favourites (TV)'
assert ServiceReference(fav_text).list().getContent('N')[0] == 'Kelvo One'

# The queries of the channel list.
tv = '1:7:1:0:0:0:0:0:0:0:(type == 1) || (type == 17) || (type == 22) || (type == 25) || (type == 134) || (type == 195)'
sats = sc.list(eServiceReference(tv + ' FROM SATELLITES ORDER BY satellitePosition')).getContent('NR', True)
assert [n for n, r in sats] == ['Kelvosat'], sats
assert sc.list(sats[0][1]).getContent('N', True) == ['Kelvo News', 'Kelvo One']
assert sc.list(eServiceReference(tv + ' FROM PROVIDERS ORDER BY name')).getContent('N', True) == ['Cablecom', 'Kelvo']
)PY");
}

// Edits go through the object from startEdit and are written by flushChanges. The new bouquet is
// first added to the root list and the bouquets are reloaded, and then its own list is opened for
// editing.
TEST_F(ServiceCenterPython, BouquetEditingAsThePluginsDoIt) {
  // Editor calls return 0 on success and -1 when the service to remove is not in the list. Both
  // services are added and News is moved to index 0, so the list reads News, One. The same editor
  // stays usable after a flush, and the later removal needs a flush of its own. A reference to a
  // plain service lists nothing that can be edited, so startEdit gives None.
  run(R"PY(
from enigma import eServiceCenter, eServiceReference, eDVBDB
sc = eServiceCenter.getInstance()
root = eServiceReference('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "bouquets.tv" ORDER BY bouquet')
new = eServiceReference('1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "userbouquet.sports_plus.tv" ORDER BY bouquet')
edit = sc.list(root).startEdit()
assert edit.addService(new) == 0 and edit.flushChanges() == 0
eDVBDB.getInstance().reloadBouquets()
mutable = sc.list(new).startEdit()
assert mutable is not None
assert mutable.setListName('Sports plus') == 0
news = eServiceReference('1:0:1:1003:401:1:C00000:0:0:0:')
one = eServiceReference('1:0:19:1001:401:1:C00000:0:0:0:')
assert mutable.addService(news) == 0 and mutable.addService(one, news) == 0
assert mutable.moveService(news, 0) == 0
assert mutable.removeService(eServiceReference('1:0:1:9:9:9:0:0:0:0:')) == -1
assert mutable.flushChanges() == 0
assert sc.list(root).getContent('N', True) == ['Favourites (TV)', 'Sports plus']
assert sc.list(new).getContent('N') == ['Kelvo News', 'Kelvo One']
assert mutable.removeService(news) == 0 and mutable.flushChanges() == 0
assert sc.list(one).startEdit() is None
)PY");
  // The bytes on disk show the second flush: News is gone, the title is the one given to
  // setListName, and the remaining service is written without a name or description.
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/userbouquet.sports_plus.tv")),
            "#NAME Sports plus\n#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n");

  // The service list again from its file.
  writeBoxFile("/etc/enigma2/lamedb",
               "eDVB services /5/\ns:1001:00c00000:0401:0001:25:0:0,\"Kelvo Eins\",p:Kelvo\n");
  // The name stays "Kelvo One" although the file has changed, until reloadServicelist reads it
  // again. The same ServiceReference object then gives "Kelvo Eins", so it must not keep a name it
  // looked up earlier.
  run(R"PY(
from enigma import eDVBDB
from ServiceReference import ServiceReference
sr = ServiceReference('1:0:19:1001:401:1:C00000:0:0:0:')
assert sr.getServiceName() == 'Kelvo One'
eDVBDB.getInstance().reloadServicelist()
assert sr.getServiceName() == 'Kelvo Eins'
eDVBDB.getInstance().saveServicelist()
)PY");
  // Saving gives back the bytes that were loaded: the list stays in the version 5 layout, ids keep
  // their lower-case hex and padding, and the type stays decimal.
  EXPECT_EQ(kelvo::test::readFile(box("/etc/enigma2/lamedb")),
            "eDVB services /5/\ns:1001:00c00000:0401:0001:25:0:0,\"Kelvo Eins\",p:Kelvo\n");
}

// The constants are compared as plain numbers because transponder dictionaries carry them that
// way, as FEC_3_4 is the 3 in the fixture's satellite line.
TEST_F(ServiceCenterPython, TunersSatellitesAndTransponderTexts) {
  // A DVB-S2 tuner also counts as DVB-S, and a slot that does not exist has type None. getSatName
  // takes -300 as well as the 0 to 3599 form. In the readable form 12603000 becomes "12603 MHz",
  // 22000000 becomes 22000 and 192 becomes "19.2E", while rolloff is left out for DVB-S. The
  // second argument supplies the tuner type when the dictionary has none. A frequency of 2**70 is
  // beyond 64 bits and is dropped without an exception.
  run(R"PY(
from Components.NimManager import nimmanager
from Tools.Transponder import ConvertToHumanReadable
from enigma import (eDVBFrontendParametersSatellite as Sat, eDVBFrontendParametersCable as Cable,
                    eDVBFrontendParametersTerrestrial as Terr, iServiceInformation)
assert nimmanager.nimList() == ['Tuner A: Kelvo S2 (DVB-S2)', 'Tuner B: Kelvo C (DVB-C)']
assert (nimmanager.getNimType(0), nimmanager.getNimType(1), nimmanager.getNimType(7)) == ('DVB-S2', 'DVB-C', None)
assert nimmanager.somethingConnected() and nimmanager.getSlotCount() == 2
assert nimmanager.hasNimType('DVB-S') and nimmanager.hasNimType('DVB-C') and not nimmanager.hasNimType('DVB-T')
assert [(n.slot, n.slot_name, n.isCompatible('DVB-S')) for n in nimmanager.nim_slots] == [(0, 'Tuner A', True), (1, 'Tuner B', False)]
assert nimmanager.getSatList() == [(192, 'Kelvosat', 1), (3300, 'Westa', 0)]
assert (nimmanager.getSatName(192), nimmanager.getSatName(-300), nimmanager.getSatName(5)) == ('Kelvosat', 'Westa', 'N/A')

tp = {'tuner_type': 'DVB-S', 'frequency': 12603000, 'symbol_rate': 22000000, 'polarization': Sat.Polarisation_Horizontal,
      'fec_inner': Sat.FEC_5_6, 'orbital_position': 192, 'inversion': Sat.Inversion_Unknown, 'system': Sat.System_DVB_S,
      'modulation': Sat.Modulation_QPSK, 'rolloff': Sat.RollOff_alpha_0_35, 'pilot': Sat.Pilot_Unknown}
h = ConvertToHumanReadable(tp)
assert (h['tuner_type'], h['system'], h['polarization'], h['fec_inner'], h['modulation'], h['orbital_position'],
        h['frequency'], h['symbol_rate']) == ('Satellite', 'DVB-S', 'Horizontal', '5/6', 'QPSK', '19.2E', '12603 MHz', 22000), h
assert 'rolloff' not in h
assert ConvertToHumanReadable(dict(tp, system=Sat.System_DVB_S2, modulation=Sat.Modulation_8PSK))['system'] == 'DVB-S2'
assert ConvertToHumanReadable({'modulation': Cable.Modulation_QAM256}, 'DVB-C')['modulation'] == 'QAM256'
assert ConvertToHumanReadable({'tuner_type': 'DVB-T', 'bandwidth': Terr.Bandwidth_7MHz})['bandwidth'] == '7 MHz'
assert ConvertToHumanReadable(None) == {} and ConvertToHumanReadable({'frequency': 2**70}, 'DVB-S') == {'tuner_type': 'Satellite'}
s = Sat()
s.frequency = 11778000
assert s.frequency == 11778000
assert (Sat.FEC_3_4, Sat.FEC_9_10, Sat.FEC_None, Sat.Modulation_16APSK, Terr.GuardInterval_1_4) == (3, 9, 15, 4, 3)
assert (iServiceInformation.resNA, iServiceInformation.resIsString, iServiceInformation.resIsPyObject) == (-1, -2, -3)
)PY");
}

}  // namespace
