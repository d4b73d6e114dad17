/*=============================================================================
	Screenshot.cpp: writing a frame read with ReadPixels as a PNG file.
=============================================================================*/

#include "Player.h"
#include "Capture.h"

// Pixels from ReadPixels are bytes B, G, R, top row first.
bool WriteScreenshotPng(const std::string& Name, INT W, INT H, const std::vector<FColor>& Pixels)
{
	return WritePicturePng(Name, PictureFromPixels(W, H, Pixels));
}
