// The parameter ids of the network-camera SDK (Zoltnam_get_Para, Zoltnam_put_Para, the parameter
// callback); each is also the index of its entry in the instance record. Ids 0 and 16 name nothing,
// 23 to 31 are unused. No includes, so portable code shares it with the SDK's clients.
#pragma once

enum ZoltnamPara : int {
  kZoltnamParaExposure = 1,   // microseconds
  kZoltnamParaGain = 2,
  kZoltnamParaTarget = 3,   // the auto exposure's target brightness
  kZoltnamParaTemperature = 4,
  kZoltnamParaTint = 5,
  kZoltnamParaContrast = 6,
  kZoltnamParaHue = 7,
  kZoltnamParaSaturation = 8,
  kZoltnamParaBrightness = 9,
  kZoltnamParaGamma = 10,
  kZoltnamParaAutoExposure = 11,
  kZoltnamParaAutoWhiteBalance = 12,   // 1 starts a one-push on a one-push camera
  kZoltnamParaSampling = 13,
  kZoltnamParaLightSource = 14,
  kZoltnamParaBandwidth = 15,
  kZoltnamParaLowLight = 17,
  kZoltnamParaSharpness = 18,
  kZoltnamParaRedGain = 19,
  kZoltnamParaGreenGain = 20,
  kZoltnamParaBlueGain = 21,
  kZoltnamParaDenoise = 22,
};
