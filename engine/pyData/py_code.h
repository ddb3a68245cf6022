// Syllable codes: every pinyin syllable, and every initial or final typed on
// its own, is one int32_t.
//
//   bits 0-5  the final's code (1..0x21), 0 for none        kYunMuMask
//   bit  6    always 0
//   bit  7    set for zh, ch and sh (their codes are z, c, s + 0x80)
//   bits 8-   the initial's index, 0 for none                kShengMuOffset
//
// A code is initial | final. A bare initial (final part 0) stands for every
// syllable that begins with it; a bare final has initial part 0; 0 is no
// syllable. Every valid code lies in 0x1..0x1720 ("yu"). z and zh share the
// block 0xf00 (z-syllables 0xf01..0xf20, zh-syllables 0xf81..0xfa0); so do c
// and ch (0x1000) and s and sh (0x1100). Indices 0x13..0x15 are unused.
//
// Everything here is compile-time data; the lookup tables built from it live
// in py_string.h.
#ifndef ZANVO_ENGINE_PYDATA_PY_CODE_H_
#define ZANVO_ENGINE_PYDATA_PY_CODE_H_

#include <cstdint>
#include <string_view>

namespace zanvo {

inline constexpr int32_t kShengMuOffset = 8;
inline constexpr int32_t kYunMuMask = 0x3f;

// The 23 initials, named by their spelling.
struct ShengMu {
  static constexpr int32_t none = 0x0;
  static constexpr int32_t b = 0x100;
  static constexpr int32_t p = 0x200;
  static constexpr int32_t m = 0x300;
  static constexpr int32_t f = 0x400;
  static constexpr int32_t d = 0x500;
  static constexpr int32_t t = 0x600;
  static constexpr int32_t n = 0x700;
  static constexpr int32_t l = 0x800;
  static constexpr int32_t g = 0x900;
  static constexpr int32_t k = 0xa00;
  static constexpr int32_t h = 0xb00;
  static constexpr int32_t j = 0xc00;
  static constexpr int32_t q = 0xd00;
  static constexpr int32_t x = 0xe00;
  static constexpr int32_t z = 0xf00;
  static constexpr int32_t c = 0x1000;
  static constexpr int32_t s = 0x1100;
  static constexpr int32_t zh = 0xf80;
  static constexpr int32_t ch = 0x1080;
  static constexpr int32_t sh = 0x1180;
  static constexpr int32_t r = 0x1200;
  static constexpr int32_t w = 0x1600;
  static constexpr int32_t y = 0x1700;
};

// The 33 finals in the order of their codes, X(spelling, code). "v" is the
// final of lv and nv; after j, q, x and y that final is spelled "u".
#define ZANVO_PY_FINALS(X)                                                                   \
  X(ai, 0x1) X(ei, 0x2) X(ui, 0x3) X(ao, 0x4) X(ou, 0x5) X(iu, 0x6) X(ie, 0x7) X(ue, 0x8)    \
  X(er, 0x9) X(an, 0xa) X(en, 0xb) X(in, 0xc) X(un, 0xd) X(ang, 0xe) X(eng, 0xf)             \
  X(ing, 0x10) X(ong, 0x11) X(ua, 0x12) X(uai, 0x13) X(uan, 0x14) X(uang, 0x15)              \
  X(iang, 0x16) X(iong, 0x17) X(iao, 0x18) X(ian, 0x19) X(uo, 0x1a) X(ia, 0x1b) X(a, 0x1c)   \
  X(o, 0x1d) X(e, 0x1e) X(i, 0x1f) X(u, 0x20) X(v, 0x21)

struct YunMu {
  static constexpr int32_t none = 0x0;
#define ZANVO_PY_DECLARE_FINAL(name, code) static constexpr int32_t name = code;
  ZANVO_PY_FINALS(ZANVO_PY_DECLARE_FINAL)
#undef ZANVO_PY_DECLARE_FINAL
};

// Every valid spelling, in the order of PyString::i2s_dict(). That order is
// data: shengMu2FullPinyin and the nine-key table keep it.
//   S(name, initial, final)  a syllable with an initial (spelled initial+final)
//   F(final)                 a final that is a syllable by itself
//   I(initial)               a bare initial
// A name that is a C++ keyword carries a trailing underscore (long_).
#define ZANVO_PY_SYLLABLES(S, F, I) \
    S(kei, k, ei) S(zhang, zh, ang) S(guan, g, uan) F(ei) S(guo, g, uo) S(nei, n, ei) \
    S(zha, zh, a) S(hen, h, en) S(chuang, ch, uang) S(fen, f, en) S(pao, p, ao) S(geng, g, eng) \
    S(xin, x, in) S(nang, n, ang) S(fang, f, ang) S(yao, y, ao) S(ran, r, an) S(tong, t, ong) \
    S(seng, s, eng) S(nao, n, ao) S(teng, t, eng) S(nie, n, ie) S(te, t, e) S(nou, n, ou) \
    S(run, r, un) S(dui, d, ui) S(die, d, ie) S(ne, n, e) S(pu, p, u) S(bai, b, ai) S(pen, p, en) \
    S(qu, q, u) S(cun, c, un) S(shen, sh, en) S(tie, t, ie) S(bo, b, o) S(liao, l, iao) \
    S(tun, t, un) S(zhan, zh, an) S(cui, c, ui) S(zhun, zh, un) F(en) S(mie, m, ie) S(zai, z, ai) \
    S(rua, r, ua) S(cang, c, ang) S(shan, sh, an) S(kun, k, un) S(bing, b, ing) S(lian, l, ian) \
    S(bin, b, in) S(sou, s, ou) S(tei, t, ei) S(di, d, i) S(shai, sh, ai) S(deng, d, eng) F(eng) \
    S(shuai, sh, uai) S(pei, p, ei) S(wa, w, a) S(shui, sh, ui) S(li, l, i) S(duan, d, uan) \
    S(dai, d, ai) S(gen, g, en) S(suo, s, uo) S(mei, m, ei) S(san, s, an) S(su, s, u) \
    S(pin, p, in) S(zhuang, zh, uang) S(fan, f, an) S(cong, c, ong) S(huo, h, uo) S(ru, r, u) \
    S(hou, h, ou) S(ku, k, u) S(men, m, en) S(lei, l, ei) S(ka, k, a) S(qie, q, ie) S(yo, y, o) \
    S(zheng, zh, eng) S(kong, k, ong) S(che, ch, e) S(gang, g, ang) S(yin, y, in) S(zhui, zh, ui) \
    S(chun, ch, un) S(kui, k, ui) S(lia, l, ia) S(se, s, e) S(yuan, y, uan) S(ting, t, ing) \
    S(fo, f, o) S(he, h, e) S(jin, j, in) S(ying, y, ing) S(fei, f, ei) S(mo, m, o) S(wan, w, an) \
    S(na, n, a) S(nuan, n, uan) S(chai, ch, ai) S(la, l, a) S(sheng, sh, eng) S(cu, c, u) \
    S(hang, h, ang) S(shuo, sh, uo) S(niao, n, iao) S(qiao, q, iao) S(jue, j, ue) S(shu, sh, u) \
    S(si, s, i) S(gou, g, ou) S(beng, b, eng) S(zhai, zh, ai) S(me, m, e) S(xu, x, u) S(pa, p, a) \
    S(sun, s, un) S(zhu, zh, u) S(lun, l, un) S(gei, g, ei) S(xian, x, ian) S(xiu, x, iu) \
    S(que, q, ue) S(niu, n, iu) S(kua, k, ua) S(can, c, an) S(chong, ch, ong) S(ti, t, i) \
    S(yong, y, ong) S(zhuan, zh, uan) S(piao, p, iao) S(cou, c, ou) S(xia, x, ia) S(nun, n, un) \
    S(ke, k, e) S(ping, p, ing) S(kang, k, ang) S(bi, b, i) S(tuan, t, uan) S(chua, ch, ua) \
    S(wei, w, ei) S(xiang, x, iang) S(nuo, n, uo) S(shou, sh, ou) S(shei, sh, ei) S(bu, b, u) \
    F(ou) S(leng, l, eng) S(gun, g, un) S(po, p, o) S(lue, l, ue) S(yan, y, an) S(duo, d, uo) \
    S(yun, y, un) S(mou, m, ou) S(xing, x, ing) S(xiao, x, iao) S(han, h, an) S(lou, l, ou) \
    S(cai, c, ai) S(nian, n, ian) S(qin, q, in) S(tou, t, ou) S(dong, d, ong) S(lai, l, ai) \
    S(liang, l, iang) S(ri, r, i) S(guai, g, uai) S(nv, n, v) S(dia, d, ia) S(lv, l, v) \
    S(tu, t, u) S(tian, t, ian) S(qing, q, ing) S(rao, r, ao) S(pian, p, ian) S(shuan, sh, uan) \
    S(ca, c, a) S(zuan, z, uan) S(chuan, ch, uan) S(le, l, e) S(nue, n, ue) S(hu, h, u) \
    S(nong, n, ong) S(sang, s, ang) S(cuo, c, uo) S(ya, y, a) S(wu, w, u) S(ga, g, a) \
    S(zei, z, ei) S(shang, sh, ang) S(ye, y, e) S(zong, z, ong) S(jie, j, ie) S(dou, d, ou) \
    S(ni, n, i) S(yi, y, i) S(zao, z, ao) S(dan, d, an) S(quan, q, uan) S(rou, r, ou) S(yu, y, u) \
    S(chui, ch, ui) F(er) S(meng, m, eng) S(den, d, en) S(diu, d, iu) S(lao, l, ao) S(qiu, q, iu) \
    S(biao, b, iao) S(tao, t, ao) F(ao) S(za, z, a) S(chang, ch, ang) S(fong, f, ong) \
    S(bang, b, ang) S(hong, h, ong) S(chuo, ch, uo) S(fou, f, ou) S(zeng, z, eng) S(rui, r, ui) \
    S(mang, m, ang) S(hei, h, ei) F(an) S(gui, g, ui) S(hao, h, ao) S(lie, l, ie) S(neng, n, eng) \
    S(liu, l, iu) S(peng, p, eng) S(jia, j, ia) S(zun, z, un) S(bian, b, ian) S(miu, m, iu) \
    S(sei, s, ei) S(jiao, j, iao) S(chan, ch, an) F(ang) S(cen, c, en) S(kan, k, an) S(mi, m, i) \
    S(kou, k, ou) F(ai) S(ling, l, ing) S(zhen, zh, en) S(sai, s, ai) S(ning, n, ing) \
    S(diao, d, iao) S(fu, f, u) S(chou, ch, ou) S(qian, q, ian) S(ma, m, a) S(de, d, e) \
    S(zhou, zh, ou) S(tuo, t, uo) S(kuo, k, uo) S(min, m, in) S(tai, t, ai) S(feng, f, eng) \
    S(ze, z, e) S(zhuo, zh, uo) S(dun, d, un) S(jiang, j, iang) S(zhao, zh, ao) S(zhi, zh, i) \
    S(lu, l, u) S(yue, y, ue) S(qun, q, un) S(jiu, j, iu) S(weng, w, eng) S(xiong, x, iong) \
    S(kao, k, ao) S(luan, l, uan) S(huan, h, uan) S(zang, z, ang) S(long_, l, ong) S(tui, t, ui) \
    S(lan, l, an) S(sen, s, en) S(suan, s, uan) S(pang, p, ang) S(jian, j, ian) S(zhe, zh, e) \
    S(zhong, zh, ong) S(ding, d, ing) S(kai, k, ai) S(zhua, zh, ua) S(nan, n, an) S(lin, l, in) \
    S(keng, k, eng) S(sui, s, ui) S(zhuai, zh, uai) S(hun, h, un) S(dian, d, ian) S(wai, w, ai) \
    S(ming, m, ing) S(bie, b, ie) S(xue, x, ue) S(hua, h, ua) S(tiao, t, iao) S(qi, q, i) \
    S(ba, b, a) S(chi, ch, i) S(huang, h, uang) S(cuan, c, uan) F(a) S(zen, z, en) S(fa, f, a) \
    S(ce, c, e) S(sha, sh, a) S(cheng, ch, eng) S(jun, j, un) S(ruo, r, uo) S(zan, z, an) \
    S(xun, x, un) S(dei, d, ei) S(rong, r, ong) S(shun, sh, un) S(da, d, a) S(luo, l, uo) \
    S(shua, sh, ua) S(pou, p, ou) S(pie, p, ie) S(gong, g, ong) S(juan, j, uan) S(yang, y, ang) \
    S(kuang, k, uang) S(ruan, r, uan) S(nai, n, ai) S(zou, z, ou) S(you, y, ou) S(gai, g, ai) \
    S(lang, l, ang) S(ha, h, a) S(ren, r, en) S(mao, m, ao) S(hai, h, ai) S(mu, m, u) \
    S(wang, w, ang) S(re, r, e) S(she, sh, e) S(zuo, z, uo) S(ken, k, en) S(chao, ch, ao) \
    S(zui, z, ui) S(chuai, ch, uai) S(sa, s, a) S(cao, c, ao) S(cha, ch, a) S(dao, d, ao) \
    S(man, m, an) S(kuan, k, uan) S(shi, sh, i) S(chu, ch, u) F(e) S(ban, b, an) S(ci, c, i) \
    S(qia, q, ia) S(sao, s, ao) S(kuai, k, uai) S(mai, m, ai) S(tan, t, an) S(shuang, sh, uang) \
    S(pi, p, i) S(ju, j, u) S(nen, n, en) S(hui, h, ui) S(gua, g, ua) S(ta, t, a) S(miao, m, iao) \
    S(gao, g, ao) S(qiang, q, iang) S(gu, g, u) S(ji, j, i) S(du, d, u) S(guang, g, uang) \
    S(pan, p, an) S(fiao, f, iao) S(mian, m, ian) S(reng, r, eng) S(huai, h, uai) S(ge, g, e) \
    S(wen, w, en) S(nu, n, u) S(pai, p, ai) S(zi, z, i) S(nin, n, in) S(ben, b, en) \
    S(song, s, ong) S(gan, g, an) S(bao, b, ao) S(xuan, x, uan) S(chen, ch, en) S(jiong, j, iong) \
    S(zu, z, u) S(tang, t, ang) S(bei, b, ei) S(jing, j, ing) S(xi, x, i) S(ceng, c, eng) \
    S(rang, r, ang) S(niang, n, iang) S(shao, sh, ao) S(wo, w, o) S(xie, x, ie) S(qiong, q, iong) \
    S(heng, h, eng) S(dang, d, ang) S(lo, l, o) S(zhei, zh, ei) S(biang, b, iang) F(o) I(b) I(p) \
    I(m) I(f) I(d) I(t) I(n) I(l) I(g) I(k) I(h) I(j) I(q) I(x) I(zh) I(ch) I(sh) I(r) I(w) I(y) \
    I(z) I(c) I(s)

// The 404 syllables with an initial, in table order. PyCombo::zhuang is
// ShengMu::zh | YunMu::uang. The twelve syllables without an initial are
// YunMu constants and the bare initials ShengMu constants.
struct PyCombo {
#define ZANVO_PY_DECLARE_COMBO(name, sheng, yun) \
  static constexpr int32_t name = ShengMu::sheng | YunMu::yun;
#define ZANVO_PY_SKIP(name)
  ZANVO_PY_SYLLABLES(ZANVO_PY_DECLARE_COMBO, ZANVO_PY_SKIP, ZANVO_PY_SKIP)
#undef ZANVO_PY_DECLARE_COMBO
#undef ZANVO_PY_SKIP
};

namespace py_code_internal {
// True when `name` is `spelling`, allowing the keyword underscore.
constexpr bool nameSpells(std::string_view name, std::string_view spelling) {
  if (!name.empty() && name.back() == '_') name.remove_suffix(1);
  return name == spelling;
}
#define ZANVO_PY_CHECK_COMBO(name, sheng, yun) \
  static_assert(nameSpells(#name, #sheng #yun), "misspelt syllable " #name);
#define ZANVO_PY_SKIP(name)
ZANVO_PY_SYLLABLES(ZANVO_PY_CHECK_COMBO, ZANVO_PY_SKIP, ZANVO_PY_SKIP)
#undef ZANVO_PY_CHECK_COMBO
#undef ZANVO_PY_SKIP
}  // namespace py_code_internal

}  // namespace zanvo

#endif  // ZANVO_ENGINE_PYDATA_PY_CODE_H_
