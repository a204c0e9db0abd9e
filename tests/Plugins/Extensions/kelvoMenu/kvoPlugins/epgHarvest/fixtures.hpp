#pragma once
// A small box for the EPG download's tests: an MHW2 feed channel and three channels on one
// transponder, a bouquet list with the favourites and an MHW2 bouquet.
namespace kelvo::test {

inline constexpr const char* kLamedb =
    "eDVB services /4/\ntransponders\n"
    "00c00000:0422:0001\n\ts 10847000:22000000:1:3:192:2:0:1:2:0:2\n/\nend\nservices\n"
    "75c6:00c00000:0422:0001:1:0:0\nGuide Feed\np:Sat\n"
    "0001:00c00000:0422:0001:1:0:0\nCanal Uno\np:Sat\n"
    "0002:00c00000:0422:0001:1:0:0\nCanal Dos\np:Sat\n"
    "0003:00c00000:0422:0001:19:0:0\nCanal HD\np:Sat\n"
    "end\n";

inline constexpr const char* kBouquetsTv =
    "#NAME User - bouquets (TV)\n"
    "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n"
    "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.mhw2_sd.tv\" ORDER BY bouquet\n";

}  // namespace kelvo::test
