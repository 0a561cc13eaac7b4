#include "themes/ThemeKey.h"

#include "lib/CharCrypt.h"

namespace {

// In pieces of at most 255 bytes, the most a stored constant holds.
constexpr auto kThemeKey0 = CharCrypt::ScrambleConst("1@S:5O^[kRraH>KSYj*,iEXTD]t{h^^Nuf]y9i%RwjVE'bbPWHtpd0/Zyx}~/'[25yuT}g{:gG}GQ.B;{f=oyK&B-1WOu-Z=G>b7o,GfKD-hxN17U0@{xaSt*;7mc@00+7g[]zf`WIQnM+sj+Epl6sO/l;5K#B`}=FijK/[$DZ]Bz/a_is-t`=wpv}pILT0}Heokb*8LuLk/;Qih`;ZNf,F<YtlE)ds^O`bLO~/7TJwY!0HmfTAU@3!eacIBHFT", 0x91);
constexpr auto kThemeKey1 = CharCrypt::ScrambleConst("Q]:4u-2>y#&Gr#<5ZK.HV7gPMACy>{=DDO9bv[yZ^{-Ep+h7$%;97ZT~W6[V56KFjT]-'a/u[~!d[,;I+E/-bJA},3_%nghpoCH=FOR{w2^_)zW]C6ANWQf@Bv1YPCATzt4vT_hUG:B}~(Zo%@/h;$Z'R/$jxAJf~/G>Y!%*p5TIF5rC}wop!.}iP2]L)]#}K812PnR}K.ou#mXGuY_,Npz*${D1C3Z*kY9oM$.A!:C0p]aGH]V32qm2[]fD%Q7", 0xB6);
constexpr auto kThemeKey2 = CharCrypt::ScrambleConst("Xwzz:!t@QpyE-Bv|)^!k@qv:FnI8[d=BvT1$%T;,1{HSw8Wvl%Qq=iv-tfg5o!XUe<lX*{*tu>x<tR+D9]Nmvgo_jmcAD]uVCQx,6GZ*8ve|*a}FqncyA.@9'z$j1A*i.x)vq6=~tl0bc!Vac_NNR{)o@PV&aXxMO*;NOQR*E4Gm*@%f_:R`[,te){YutW0pr9M(61~'vD9R6!8v$x1lYs=UbWf<*RxQJQ.#9)sNYVQP(PCJ]1Y5T8^XxwjK{CF", 0xDB);
constexpr auto kThemeKey3 = CharCrypt::ScrambleConst("x/^~l!29y;/MC^Y`_f(9FWsq36nCVl$UlA[JC1}4BE9.TFJMVCU5,HF7|=tDkCid8gaM*N1^X/y0+>fj$`B!crHCDze)CadkKzc+8dk1jRF,6gNwGYx#p_s&]g9H&:bSS[@:&NJy7el>h#R((]yhc8T{c{-:(VN5-jY5!`VgK-vj'TYfvW*&F<]!,yu'&iw4Y=.ews2'K`_{m)Ry3|YUAqA}C]nC7Ebt<(", 0x00);

} // namespace

QByteArray GetThemePictureKey()
{
    QByteArray key = CharCrypt::DecodeStr(kThemeKey0.data());
    key += CharCrypt::DecodeStr(kThemeKey1.data());
    key += CharCrypt::DecodeStr(kThemeKey2.data());
    key += CharCrypt::DecodeStr(kThemeKey3.data());
    return key;
}
