// The built-in planet's fractal over batches of points with Highway, compiled
// once per vector target and chosen at run time. Every lane does the scalar
// code's arithmetic in its order (planet.cpp), and the file is built without
// contraction into fused multiply-adds, so that each result is the scalar one,
// bit for bit.
// Only the targets that the planet chooses from (below), and the baseline that
// Highway always builds.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "planet_noise_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <limits>

#include "planet_noise.h"

HWY_BEFORE_NAMESPACE();
namespace nodehost::planet_noise::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;
using DU32 = hn::Repartition<std::uint32_t, DU>;
using V = hn::Vec<D>;
using VU = hn::Vec<DU>;

// The low 64 bits of a * b, from 32-bit halves: the vector units have no
// 64-bit product on every target.
HWY_INLINE VU Times(VU a, VU b) {
#if HWY_TARGET == HWY_AVX3
  return VU{_mm512_mullo_epi64(a.raw, b.raw)};  // AVX-512 DQ has it
#elif HWY_TARGET == HWY_SCALAR
  return hn::Set(DU(), hn::GetLane(a) * hn::GetLane(b));
#else
  const DU32 d32;
  const VU low = hn::MulEven(hn::BitCast(d32, a), hn::BitCast(d32, b));
  const VU cross = hn::Add(hn::MulEven(hn::BitCast(d32, a), hn::BitCast(d32, hn::ShiftRight<32>(b))),
                           hn::MulEven(hn::BitCast(d32, hn::ShiftRight<32>(a)), hn::BitCast(d32, b)));
  return hn::Add(low, hn::ShiftLeft<32>(cross));
#endif
}

// One component of Perlin's sixteen gradients, by the gradient's index: bit i
// of `nonzero` says whether gradient i has this component, bit i of
// `negative` whether it is -1. Built from bits, so that it is exactly the
// table's 1, -1 or +0.
HWY_INLINE V Component(VU index, std::uint64_t nonzero, std::uint64_t negative) {
  const D d;
  const DU du;
  const DI di;
  const VU present = hn::ShiftLeft<63>(hn::Shr(hn::Set(du, nonzero), index));
  const VU sign = hn::ShiftLeft<63>(hn::Shr(hn::Set(du, negative), index));
  const VU one = hn::And(hn::BitCast(du, hn::BroadcastSignBit(hn::BitCast(di, present))),
                         hn::BitCast(du, hn::Set(d, 1.0)));
  return hn::BitCast(d, hn::Or(one, sign));
}

// The bits of the table in planet.cpp, gradient by gradient (0 to 15):
// x is nonzero for 0-7 and 12-13, y for 0-3 and 8-15, z for 4-11 and 14-15.
constexpr std::uint64_t kNonzeroX = 0x30FF, kNegativeX = 0x20AA;
constexpr std::uint64_t kNonzeroY = 0xFF0F, kNegativeY = 0xCA0C;
constexpr std::uint64_t kNonzeroZ = 0xCFF0, kNegativeZ = 0x8CC0;

#if HWY_TARGET == HWY_AVX3
// The same gradients as tables of their components.
alignas(64) constexpr double kTableX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0};
alignas(64) constexpr double kTableY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, 1, -1, -1};
alignas(64) constexpr double kTableZ[16] = {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 0, 1, -1};
#endif

struct Corner {
  V x, y, z;
};

HWY_INLINE Corner GradientAt(VU hx, VU hy, VU hz) {
  const DU du;
  VU h = hn::Xor(hn::Xor(hx, hy), hz);
  h = hn::Xor(h, hn::ShiftRight<32>(h));
  h = Times(h, hn::Set(du, kHashMix));
  // The scalar code mixes the high half in once more before taking the top four
  // bits, which that leaves as they are.
  const VU index = hn::ShiftRight<60>(h);
#if HWY_TARGET == HWY_AVX3
  // Sixteen doubles are two registers: one lookup a component.
  const auto lookup = [&](const double* table) {
    return V{_mm512_permutex2var_pd(_mm512_loadu_pd(table), index.raw, _mm512_loadu_pd(table + 8))};
  };
  return {lookup(kTableX), lookup(kTableY), lookup(kTableZ)};
#else
  return {Component(index, kNonzeroX, kNegativeX), Component(index, kNonzeroY, kNegativeY),
          Component(index, kNonzeroZ, kNegativeZ)};
#endif
}

HWY_INLINE V Dot(const Corner& g, V x, V y, V z) {
  return hn::Add(hn::Add(hn::Mul(g.x, x), hn::Mul(g.y, y)), hn::Mul(g.z, z));
}

struct NoiseValue {
  V value, gx, gy, gz;
};

// The cell below each coordinate, the offset in it, and the coordinate's
// product with its hash constant; `valid` clears the lanes whose coordinate a
// cell index cannot hold (and not-a-number).
struct Axis {
  V t;
  VU hash;
};
// The integer of a whole double. Below 2^51 in size, which every point near
// the sphere is, adding 1.5 * 2^52 leaves it in the low bits of the sum, exactly:
// cheaper than the conversion, which only AVX-512 has as one instruction.
HWY_INLINE VU CellIndex(V cell) {
  const DU du;
  const DI di;
#if HWY_TARGET != HWY_AVX3 && HWY_TARGET != HWY_SCALAR
  const D d;
  const V magic = hn::Set(d, 0x1.8p52);
  if (HWY_LIKELY(hn::AllTrue(d, hn::Lt(hn::Abs(cell), hn::Set(d, 0x1p51)))))
    return hn::Sub(hn::BitCast(du, hn::Add(cell, magic)), hn::BitCast(du, magic));
#endif
  return hn::BitCast(du, hn::ConvertTo(di, cell));
}

HWY_INLINE Axis CellOf(V x, std::uint64_t constant, hn::Mask<D>& valid) {
  const D d;
  const DU du;
  const auto fits = hn::Lt(hn::Abs(x), hn::Set(d, 0x1p62));
  valid = hn::And(valid, fits);
  const V held = hn::IfThenElseZero(fits, x);
  // floor(-0) is -0, where the scalar code's cell converts back to +0.
  const V cell = hn::Add(hn::Floor(held), hn::Zero(d));
  return {hn::Sub(held, cell), Times(CellIndex(cell), hn::Set(du, constant))};
}

template <bool kGradient>
HWY_INLINE NoiseValue GradientNoise(V x, V y, V z) {
  const D d;
  const DU du;
  auto valid = hn::FirstN(d, hn::Lanes(d));
  const Axis ax = CellOf(x, kHashX, valid), ay = CellOf(y, kHashY, valid), az = CellOf(z, kHashZ, valid);
  const V tx = ax.t, ty = ay.t, tz = az.t;
  const VU x0 = ax.hash, x1 = hn::Add(x0, hn::Set(du, kHashX));
  const VU y0 = ay.hash, y1 = hn::Add(y0, hn::Set(du, kHashY));
  const VU z0 = az.hash, z1 = hn::Add(z0, hn::Set(du, kHashZ));
  const Corner ga = GradientAt(x0, y0, z0);
  const Corner gb = GradientAt(x1, y0, z0);
  const Corner gc = GradientAt(x0, y1, z0);
  const Corner gd = GradientAt(x1, y1, z0);
  const Corner ge = GradientAt(x0, y0, z1);
  const Corner gf = GradientAt(x1, y0, z1);
  const Corner gg = GradientAt(x0, y1, z1);
  const Corner gh = GradientAt(x1, y1, z1);
  const V one = hn::Set(d, 1.0);
  const V sx = hn::Sub(tx, one), sy = hn::Sub(ty, one), sz = hn::Sub(tz, one);
  const V va = Dot(ga, tx, ty, tz);
  const V vb = Dot(gb, sx, ty, tz);
  const V vc = Dot(gc, tx, sy, tz);
  const V vd = Dot(gd, sx, sy, tz);
  const V ve = Dot(ge, tx, ty, sz);
  const V vf = Dot(gf, sx, ty, sz);
  const V vg = Dot(gg, tx, sy, sz);
  const V vh = Dot(gh, sx, sy, sz);
  const auto fade = [&](V t) {
    const V inner = hn::Add(hn::Mul(t, hn::Sub(hn::Mul(t, hn::Set(d, 6.0)), hn::Set(d, 15.0))), hn::Set(d, 10.0));
    return hn::Mul(hn::Mul(hn::Mul(t, t), t), inner);
  };
  const V u = fade(tx), v = fade(ty), w = fade(tz);
  const V k1 = hn::Sub(vb, va), k2 = hn::Sub(vc, va), k3 = hn::Sub(ve, va);
  const V k4 = hn::Add(hn::Sub(hn::Sub(va, vb), vc), vd);
  const V k5 = hn::Add(hn::Sub(hn::Sub(va, vc), ve), vg);
  const V k6 = hn::Add(hn::Sub(hn::Sub(va, vb), ve), vf);
  const V k7 =
      hn::Add(hn::Sub(hn::Sub(hn::Add(hn::Sub(hn::Add(hn::Add(hn::Neg(va), vb), vc), vd), ve), vf), vg), vh);
  const V uv = hn::Mul(u, v), vw = hn::Mul(v, w), wu = hn::Mul(w, u), uvw = hn::Mul(uv, w);
  V value = hn::Add(va, hn::Mul(u, k1));
  value = hn::Add(value, hn::Mul(v, k2));
  value = hn::Add(value, hn::Mul(w, k3));
  value = hn::Add(value, hn::Mul(uv, k4));
  value = hn::Add(value, hn::Mul(vw, k5));
  value = hn::Add(value, hn::Mul(wu, k6));
  value = hn::Add(value, hn::Mul(uvw, k7));
  const V nan = hn::Set(d, std::numeric_limits<double>::quiet_NaN());
  NoiseValue result{hn::IfThenElse(valid, value, nan), hn::Zero(d), hn::Zero(d), hn::Zero(d)};
  if constexpr (kGradient) {
    const auto slope = [&](V t) {
      const V inner = hn::Add(hn::Mul(t, hn::Sub(t, hn::Set(d, 2.0))), one);
      return hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 30.0), t), t), inner);
    };
    // The corner gradients blended as the values are, a component at a time.
    const auto blend = [&](V a, V b, V c, V dd, V e, V f, V g, V h) {
      V r = hn::Add(a, hn::Mul(u, hn::Sub(b, a)));
      r = hn::Add(r, hn::Mul(v, hn::Sub(c, a)));
      r = hn::Add(r, hn::Mul(w, hn::Sub(e, a)));
      r = hn::Add(r, hn::Mul(uv, hn::Add(hn::Sub(hn::Sub(a, b), c), dd)));
      r = hn::Add(r, hn::Mul(vw, hn::Add(hn::Sub(hn::Sub(a, c), e), g)));
      r = hn::Add(r, hn::Mul(wu, hn::Add(hn::Sub(hn::Sub(a, b), e), f)));
      const V all =
          hn::Add(hn::Sub(hn::Sub(hn::Add(hn::Sub(hn::Add(hn::Add(hn::Neg(a), b), c), dd), e), f), g), h);
      return hn::Add(r, hn::Mul(uvw, all));
    };
    V gx = blend(ga.x, gb.x, gc.x, gd.x, ge.x, gf.x, gg.x, gh.x);
    V gy = blend(ga.y, gb.y, gc.y, gd.y, ge.y, gf.y, gg.y, gh.y);
    V gz = blend(ga.z, gb.z, gc.z, gd.z, ge.z, gf.z, gg.z, gh.z);
    gx = hn::Add(gx, hn::Mul(slope(tx), hn::Add(hn::Add(hn::Add(k1, hn::Mul(v, k4)), hn::Mul(w, k6)), hn::Mul(vw, k7))));
    gy = hn::Add(gy, hn::Mul(slope(ty), hn::Add(hn::Add(hn::Add(k2, hn::Mul(w, k5)), hn::Mul(u, k4)), hn::Mul(wu, k7))));
    gz = hn::Add(gz, hn::Mul(slope(tz), hn::Add(hn::Add(hn::Add(k3, hn::Mul(u, k6)), hn::Mul(v, k5)), hn::Mul(uv, k7))));
    result.gx = hn::IfThenElse(valid, gx, nan);
    result.gy = hn::IfThenElse(valid, gy, nan);
    result.gz = hn::IfThenElse(valid, gz, nan);
  }
  return result;
}

// The fractal at one vector of points: Noise in planet.cpp, lane by lane.
template <bool kGradient>
HWY_INLINE void FractalAt(const Fractal& fractal, V px, V py, V pz, V& noise, V& gradientX, V& gradientY,
                          V& gradientZ) {
  const D d;
  const V radius = hn::Set(d, fractal.radius);
  const V unitX = hn::Div(px, radius), unitY = hn::Div(py, radius), unitZ = hn::Div(pz, radius);
  const V warpFrequency = hn::Set(d, kWarpFrequency);
  const V atX = hn::Mul(unitX, warpFrequency), atY = hn::Mul(unitY, warpFrequency), atZ = hn::Mul(unitZ, warpFrequency);
  const auto& o = (*fractal.offsets)[24];
  const NoiseValue warpX = GradientNoise<kGradient>(hn::Add(atX, hn::Set(d, o[0])), atY, atZ);
  const NoiseValue warpY = GradientNoise<kGradient>(atX, hn::Add(atY, hn::Set(d, o[1])), atZ);
  const NoiseValue warpZ = GradientNoise<kGradient>(atX, atY, hn::Add(atZ, hn::Set(d, o[2])));
  const V strength = hn::Set(d, kWarpStrength);
  const V warpedX = hn::Add(unitX, hn::Mul(strength, warpX.value));
  const V warpedY = hn::Add(unitY, hn::Mul(strength, warpY.value));
  const V warpedZ = hn::Add(unitZ, hn::Mul(strength, warpZ.value));
  V sum = hn::Zero(d), gx = hn::Zero(d), gy = hn::Zero(d), gz = hn::Zero(d);
  for (int k = 0; k < fractal.count; ++k) {
    const auto& offset = (*fractal.offsets)[static_cast<std::size_t>(k)];
    const V f = hn::Set(d, fractal.frequencies[k]);
    const NoiseValue n = GradientNoise<kGradient>(hn::Add(hn::Mul(warpedX, f), hn::Set(d, offset[0])),
                                                  hn::Add(hn::Mul(warpedY, f), hn::Set(d, offset[1])),
                                                  hn::Add(hn::Mul(warpedZ, f), hn::Set(d, offset[2])));
    sum = hn::Add(sum, hn::Mul(hn::Set(d, fractal.amplitudeWeights[k]), n.value));
    if constexpr (kGradient) {
      const V scale = hn::Set(d, fractal.frequencyWeights[k]);
      gx = hn::Add(gx, hn::Mul(scale, n.gx));
      gy = hn::Add(gy, hn::Mul(scale, n.gy));
      gz = hn::Add(gz, hn::Mul(scale, n.gz));
    }
  }
  noise = sum;
  if constexpr (kGradient) {
    // Through the warp's Jacobian, transposed, and back to metres.
    const V warpScale = hn::Set(d, kWarpStrength * kWarpFrequency);
    const auto through = [&](V g, V wx, V wy, V wz) {
      const V mixed = hn::Add(hn::Add(hn::Mul(gx, wx), hn::Mul(gy, wy)), hn::Mul(gz, wz));
      return hn::Div(hn::Add(g, hn::Mul(warpScale, mixed)), radius);
    };
    gradientX = through(gx, warpX.gx, warpY.gx, warpZ.gx);
    gradientY = through(gy, warpX.gy, warpY.gy, warpZ.gy);
    gradientZ = through(gz, warpX.gz, warpY.gz, warpZ.gz);
  }
}

template <bool kGradient>
void FillWith(const Fractal& fractal, const Batch& batch) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  V noise, gx, gy, gz;
  std::size_t i = 0;
  for (; i + lanes <= batch.count; i += lanes) {
    FractalAt<kGradient>(fractal, hn::LoadU(d, batch.x + i), hn::LoadU(d, batch.y + i), hn::LoadU(d, batch.z + i),
                         noise, gx, gy, gz);
    hn::StoreU(noise, d, batch.noise + i);
    if constexpr (kGradient) {
      hn::StoreU(gx, d, batch.gradientX + i);
      hn::StoreU(gy, d, batch.gradientY + i);
      hn::StoreU(gz, d, batch.gradientZ + i);
    }
  }
  if (i == batch.count) return;
  // The last few points, padded with the first of them.
  const std::size_t left = batch.count - i;
  constexpr std::size_t kMostLanes = HWY_MAX_BYTES / sizeof(double);
  HWY_ALIGN double in[3][kMostLanes], out[4][kMostLanes];
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    const std::size_t from = i + (lane < left ? lane : 0);
    in[0][lane] = batch.x[from];
    in[1][lane] = batch.y[from];
    in[2][lane] = batch.z[from];
  }
  FractalAt<kGradient>(fractal, hn::Load(d, in[0]), hn::Load(d, in[1]), hn::Load(d, in[2]), noise, gx, gy, gz);
  hn::Store(noise, d, out[0]);
  if constexpr (kGradient) {
    hn::Store(gx, d, out[1]);
    hn::Store(gy, d, out[2]);
    hn::Store(gz, d, out[3]);
  }
  for (std::size_t lane = 0; lane < left; ++lane) {
    batch.noise[i + lane] = out[0][lane];
    if constexpr (kGradient) {
      batch.gradientX[i + lane] = out[1][lane];
      batch.gradientY[i + lane] = out[2][lane];
      batch.gradientZ[i + lane] = out[3][lane];
    }
  }
}

// The fractal at one point, its noise evaluations side by side in the lanes:
// the warp's three in one vector, then the octaves, a vector of them at a
// time, their inputs made in the lanes from the fractal's per-octave tables.
// Lanes past the last octave compute octaves that are not summed. The sums and
// the warp's Jacobian follow in scalar code, in the order of the scalar code,
// from the lanes' results.
template <bool kGradient>
void PointWith(const Fractal& fractal, const double* position, double* out) {
  const D d;
  const DU du;
  const std::size_t lanes = hn::Lanes(d);
  constexpr std::size_t kMostLanes = HWY_MAX_BYTES / sizeof(double);
  HWY_ALIGN double in[3][kMostLanes], value[kMostLanes], slope[3][kMostLanes];
  const auto run = [&](V x, V y, V z) {
    const NoiseValue n = GradientNoise<kGradient>(x, y, z);
    hn::Store(n.value, d, value);
    if constexpr (kGradient) {
      hn::Store(n.gx, d, slope[0]);
      hn::Store(n.gy, d, slope[1]);
      hn::Store(n.gz, d, slope[2]);
    }
  };
  const double unit[3] = {position[0] / fractal.radius, position[1] / fractal.radius, position[2] / fractal.radius};
  const double at[3] = {unit[0] * kWarpFrequency, unit[1] * kWarpFrequency, unit[2] * kWarpFrequency};
  const auto& o = (*fractal.offsets)[24];
  double warp[3][4];  // per axis: the value and its gradient
  if (lanes >= 3) {
    // Lane a is the warp along axis a: its coordinate a offset, the others as
    // they are; the lanes after the third compute more of the same.
    const VU lane = hn::Iota(du, 0);
    const auto along = [&](std::size_t c) {
      const auto offset = hn::RebindMask(d, hn::Eq(lane, hn::Set(du, c)));
      return hn::IfThenElse(offset, hn::Set(d, at[c] + o[c]), hn::Set(d, at[c]));
    };
    run(along(0), along(1), along(2));
    for (std::size_t a = 0; a < 3; ++a) {
      warp[a][0] = value[a];
      if constexpr (kGradient)
        for (std::size_t c = 0; c < 3; ++c) warp[a][c + 1] = slope[c][a];
    }
  } else {
    // Too few lanes for the warp at once: one axis a pass.
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t l = 0; l < lanes; ++l)
        for (std::size_t c = 0; c < 3; ++c) in[c][l] = c == a ? at[c] + o[c] : at[c];
      run(hn::Load(d, in[0]), hn::Load(d, in[1]), hn::Load(d, in[2]));
      warp[a][0] = value[0];
      if constexpr (kGradient)
        for (std::size_t c = 0; c < 3; ++c) warp[a][c + 1] = slope[c][0];
    }
  }
  const V warpedX = hn::Set(d, unit[0] + kWarpStrength * warp[0][0]);
  const V warpedY = hn::Set(d, unit[1] + kWarpStrength * warp[1][0]);
  const V warpedZ = hn::Set(d, unit[2] + kWarpStrength * warp[2][0]);
  // The tables hold every octave, and the lanes divide their count: a vector
  // that starts at an octave in use ends within them. Every vector of octaves
  // is computed before any is summed, so that their noise runs side by side.
  static_assert(24 % kMostLanes == 0);
  HWY_ALIGN double octaves[24], octaveSlopes[3][24];
  for (std::size_t first = 0; first < static_cast<std::size_t>(fractal.count); first += lanes) {
    const V f = hn::LoadU(d, fractal.frequencies + first);
    const NoiseValue n = GradientNoise<kGradient>(hn::Add(hn::Mul(warpedX, f), hn::LoadU(d, fractal.offsetX + first)),
                                                  hn::Add(hn::Mul(warpedY, f), hn::LoadU(d, fractal.offsetY + first)),
                                                  hn::Add(hn::Mul(warpedZ, f), hn::LoadU(d, fractal.offsetZ + first)));
    hn::Store(n.value, d, octaves + first);
    if constexpr (kGradient) {
      hn::Store(n.gx, d, octaveSlopes[0] + first);
      hn::Store(n.gy, d, octaveSlopes[1] + first);
      hn::Store(n.gz, d, octaveSlopes[2] + first);
    }
  }
  double sum = 0.0;
  double gradient[3] = {0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < static_cast<std::size_t>(fractal.count); ++k) {
    sum += fractal.amplitudeWeights[k] * octaves[k];
    if constexpr (kGradient)
      for (std::size_t c = 0; c < 3; ++c) gradient[c] += fractal.frequencyWeights[k] * octaveSlopes[c][k];
  }
  out[0] = sum;
  if constexpr (kGradient) {
    const double warpScale = kWarpStrength * kWarpFrequency;
    for (std::size_t c = 0; c < 3; ++c) {
      const double mixed = gradient[0] * warp[0][c + 1] + gradient[1] * warp[1][c + 1] + gradient[2] * warp[2][c + 1];
      out[c + 1] = (gradient[c] + warpScale * mixed) / fractal.radius;
    }
  }
}

}  // namespace

void Point(const Fractal& fractal, const double* position, bool gradient, double* out) {
  if (gradient) {
    PointWith<true>(fractal, position, out);
  } else {
    PointWith<false>(fractal, position, out);
  }
}

void Fill(const Fractal& fractal, const Batch& batch) {
  if (batch.gradientX != nullptr) {
    FillWith<true>(fractal, batch);
  } else {
    FillWith<false>(fractal, batch);
  }
}

}  // namespace nodehost::planet_noise::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nodehost::planet_noise {

const std::vector<VectorTarget>& VectorTargets() {
  static const std::vector<VectorTarget> targets = [] {
    // The targets worth a vector path, best first; the baseline that Highway
    // always builds runs no faster than the scalar code and is left out.
    const VectorTarget built[] = {
#if HWY_TARGETS & HWY_AVX3
        {HWY_AVX3, hwy::TargetName(HWY_AVX3), &N_AVX3::Fill, &N_AVX3::Point},
#endif
#if HWY_TARGETS & HWY_AVX2
        {HWY_AVX2, hwy::TargetName(HWY_AVX2), &N_AVX2::Fill, &N_AVX2::Point},
#endif
#if HWY_TARGETS & HWY_SSE4
        {HWY_SSE4, hwy::TargetName(HWY_SSE4), &N_SSE4::Fill, &N_SSE4::Point},
#endif
        {0, "", nullptr, nullptr},
    };
    const std::int64_t supported = hwy::SupportedTargets();
    std::vector<VectorTarget> runnable;
    for (const VectorTarget& target : built)
      if (target.fill != nullptr && (supported & target.id) != 0) runnable.push_back(target);
    return runnable;
  }();
  return targets;
}

const VectorTarget* ChosenTarget() {
  // SSE4's two lanes lose to the scalar code, the 64-bit shifts and products
  // emulated (bench/planet_bench): the planet keeps the scalar code there.
  static const VectorTarget* const chosen = [] {
    for (const VectorTarget& target : VectorTargets())
      if (target.id != HWY_SSE4) return &target;
    return static_cast<const VectorTarget*>(nullptr);
  }();
  return chosen;
}

}  // namespace nodehost::planet_noise
#endif  // HWY_ONCE
