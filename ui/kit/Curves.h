// Sampled curves: one value per pixel column, computed once per change and
// redrawn cheaply. A curve keeps its value ranges, its samples and the view
// rectangle it is drawn into, and maps between sample index or value and
// pixels. Screens derive their own shapes (reverb, attack and release) from
// these and supply Yfunction.
//
// A base constructor cannot reach a descendant's Yfunction, so the
// constructors here leave the samples at zero; a descendant runs Generate
// once it is whole. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace gfx {
class TCanvas;
}

class tCurve {
public:
  tCurve(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int Samples);
  virtual ~tCurve() = default;
  tCurve(const tCurve&) = delete;
  tCurve& operator=(const tCurve&) = delete;

  // ---- Ranges and samples ----
  int32_t xMin, yMin, xMax, yMax;
  int nSamples;
  std::vector<int32_t> Data;

  // ---- View ----
  // The owner places the view by offsetting rView after SetView.
  gfx::TRect rView;
  int ViewWidth = 0;
  int ViewHeight = 0;

  // Virtual operations, in slot order.
  // rView keeps its top-left corner and gets this size.
  virtual void SetView(int Width, int Height);
  // A pen line from sample First through every sample to Last (cut to the
  // last sample), in the canvas's pen.
  virtual void DrawCurve(gfx::TCanvas& Canvas, int First, int Last);
  virtual int XtoView(int x) const;
  virtual int ViewtoX(int px) const;
  virtual int YtoView(int32_t y) const;
  virtual int32_t ViewtoY(int py) const;
  // Data[i] := Yfunction(i) for every sample.
  virtual void Generate();
  virtual int32_t Yfunction(int x) = 0;
};

class tFloatCurve {
public:
  tFloatCurve(float xMin, float yMin, float xMax, float yMax, int Samples);
  virtual ~tFloatCurve() = default;
  tFloatCurve(const tFloatCurve&) = delete;
  tFloatCurve& operator=(const tFloatCurve&) = delete;

  float xMin, yMin, xMax, yMax;
  int nSamples;
  std::vector<float> Data;
  gfx::TRect rView;
  int ViewWidth = 0;
  int ViewHeight = 0;

  virtual void DrawCurve(gfx::TCanvas& Canvas, int First, int Last);
  virtual void Generate();
  virtual float Yfunction(int x) = 0;

  void SetView(int Width, int Height);
  int XtoView(int x) const;
  int ViewtoX(int px) const;
  int YtoView(float y) const;
  float ViewtoY(int py) const;
};
