/*=============================================================================
	ReplayCommand.cpp: "replay" plays a capture into a fresh device with the
	captured settings (unless --set overrides them) and writes the picture
	of a frame; "compare" replays a capture under two descriptions and
	prints how the two pictures differ.
=============================================================================*/

#include "Player.h"
#include "Capture.h"
#include "SystemWin32.h"
#include "GLDefs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The first pass: checks the whole file and keeps what the session needs.
struct FCaptureSummary : FCaptureVisitor
{
	FCaptureSettings Set;
	FCaptureDriver Drv;
	// Stays 0 until End reports the count, which RunReplay then uses to refuse a capture without
	// frames and to check --frame.
	INT Frames = 0;
	void Settings(const FCaptureSettings& S) override { Set = S; }
	void Driver(const FCaptureDriver& D) override { Drv = D; }
	void End(INT Count) override { Frames = Count; }
};

#ifdef _WIN32
// One argument as the C runtime splits a command line: in double quotes,
// with the backslashes before a quote doubled and the quote escaped.
std::string Quote(const std::string& S)
{
	std::string Q = "\"";
	size_t Backslashes = 0;
	for (char C : S)
	{
		if (C == '\\')
		{
			Backslashes++;
			continue;
		}
		Q.append(C == '"' ? Backslashes * 2 + 1 : Backslashes, '\\');
		Backslashes = 0;
		Q += C;
	}
	Q.append(Backslashes * 2, '\\');
	return Q + "\"";
}

// The command processor (cmd /c) drops the first and the last quote of a
// line that starts with one, so the whole line is quoted once more.
int RunQuietly(const std::string& Cmd)
{
	return std::system(("\"" + Cmd + " >NUL\"").c_str());
}
#else
std::string Quote(const std::string& S)
{
	std::string Q = "'";
	for (char C : S)
		Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
	return Q + "'";
}

int RunQuietly(const std::string& Cmd)
{
	return std::system((Cmd + " >/dev/null").c_str());
}
#endif

std::string WithoutExtension(const std::string& Name)
{
	const size_t Dot = Name.find_last_of('.'), Slash = Name.find_last_of("/\\");
	return Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash) ? Name.substr(0, Dot) : Name;
}

} // namespace

int RunReplay(FPlayerArgs& Args)
{
	if (Args.Words.size() != 1)
	{
		std::fprintf(stderr, "korvenna: replay wants one capture file\n");
		return 2;
	}
	const std::string& File = Args.Words[0];
	std::vector<BYTE> Data;
	std::string Error;
	FCaptureSummary Summary;
	if (!LoadCaptureFile(File, Data, Error) || !ReadCapture(Data, &Summary, Error))
	{
		std::fprintf(stderr, "korvenna: %s: %s\n", File.c_str(), Error.c_str());
		return 1;
	}
	if (Summary.Frames < 1)
	{
		std::fprintf(stderr, "korvenna: %s: the capture holds no frame\n", File.c_str());
		return 1;
	}
	if (Args.Frame < 0 || Args.Frame > Summary.Frames)
	{
		std::fprintf(stderr, "korvenna: %s holds %d frames; --frame %d is not one of them\n", File.c_str(), Summary.Frames, Args.Frame);
		return 2;
	}
	const INT Frame = Args.Frame ? Args.Frame : Summary.Frames;

	// The captured settings first, then what the command line overrides.
	FPlayerArgs Run = Args;
	Run.Sets.clear();
	for (const auto& K : Summary.Set.Keys)
		Run.Sets.push_back(K.first + "=" + K.second);
	Run.Sets.insert(Run.Sets.end(), Args.Sets.begin(), Args.Sets.end());
	// Frames drawn where the display refused the gamma ramp (corrected by
	// the brightness fallback, if it was on) replay under a display that
	// refuses it too.
	if (Summary.Drv.GammaRampRefused)
	{
#ifdef _WIN32
		std::printf("note: the capture's display refused the gamma ramp; this one may take it, and the frames then differ in brightness\n");
#else
		Run.Driver += ",failsetgamma";
		std::printf("note: the capture's display refused the gamma ramp: replayed on a display that refuses it too\n");
#endif
	}
	Run.Width = Summary.Set.SizeX;
	Run.Height = Summary.Set.SizeY;
	Run.Bits = Summary.Set.ColorBytes * 8;
	Run.Fullscreen = false;

	FPlayerSession Session;
	if (!Session.Open(Run))
		return 1;
	Session.Viewport->Client->Brightness = Summary.Set.Brightness;
	GIsEditor = Summary.Set.Editor;
	// The engine's word, before Init as the engine sets it and again after
	// (the captured value is what Init left).
	Session.Device->DetailTexturesEnabled = Summary.Set.DetailTexturesEnabled;
	if (!Session.InitDevice(Run))
	{
		std::fprintf(stderr, "korvenna: the device refused Init\n");
		Session.Close();
		return 1;
	}
	Session.Device->DetailTexturesEnabled = Summary.Set.DetailTexturesEnabled;
	// The driver as the device sees it, through the module it loaded.
	typedef const GLubyte* (APIENTRY* TGetString)(GLenum);
	HMODULE Gl = LoadLibraryA("OpenGL32.dll");
	if (auto GetString = Gl ? (TGetString)(void*)GetProcAddress(Gl, "glGetString") : nullptr)
	{
		const GLubyte* Ext = GetString(GL_EXTENSIONS);
		if (!Ext || Summary.Drv.Extensions != (const char*)Ext)
			std::printf("note: captured on %s (%s) with other extensions than this driver offers\n",
			            Summary.Drv.Renderer.c_str(), Summary.Drv.Version.c_str());
	}

	FCaptureReplayer Replayer(Session.Device, Session.Viewport, Frame);
	const bool Ok = ReadCapture(Data, &Replayer, Error) && Replayer.Finished && Replayer.Error.empty();
	int Result = 0;
	if (!Ok)
	{
		if (Error.empty())
			Error = Replayer.Error.empty() ? "replay stopped early" : Replayer.Error;
		std::fprintf(stderr, "korvenna: %s: %s\n", File.c_str(), Error.c_str());
		Result = 1;
	}
	else
	{
		const FPicture Picture = PictureFromPixels(Session.Viewport->SizeX, Session.Viewport->SizeY, Replayer.Pixels);
		const std::string Shot = Args.Shot.empty() ? "korvenna-replay.png" : Args.Shot;
		if (!WritePicturePng(Shot, Picture))
		{
			std::fprintf(stderr, "korvenna: could not write %s\n", Shot.c_str());
			Result = 1;
		}
		else
			std::printf("frame %d of %d replayed; picture written to %s\n", Frame, Summary.Frames, Shot.c_str());
		if (!Args.Expect.empty() && Result == 0)
		{
			FPicture Expected;
			if (!ReadPicturePng(Args.Expect, Expected))
			{
				std::fprintf(stderr, "korvenna: cannot read the picture %s\n", Args.Expect.c_str());
				Result = 1;
			}
			else
			{
				const FPictureDifference D = ComparePictures(Picture, Expected, Args.Tolerance);
				// A few stray pixels (other rounding on another driver build) still pass.
				const INT Allowed = D.Total / 1000;
				if (!D.SameSize)
				{
					std::printf("picture %dx%d, expected %s is %dx%d\n", Picture.Width, Picture.Height, Args.Expect.c_str(), Expected.Width, Expected.Height);
					Result = 1;
				}
				else
				{
					std::printf("against %s: %d of %d pixels differ by more than %d, largest difference %d\n",
					            Args.Expect.c_str(), D.Differing, D.Total, Args.Tolerance, D.Largest);
					if (D.Differing > Allowed)
					{
						const std::string DiffName = WithoutExtension(Shot) + "-difference.png";
						WritePicturePng(DiffName, D.Image);
						std::printf("the picture changed (more than %d pixels); difference image written to %s\n", Allowed, DiffName.c_str());
						Result = 1;
					}
				}
			}
		}
	}
	Session.Device->Exit();
	Session.Close();
	return Result;
}

int RunCompare(FPlayerArgs& Args)
{
	if (Args.Words.size() != 3)
	{
		std::fprintf(stderr, "korvenna: compare wants a capture file and two descriptions (\"DRIVER Key=Value ...\")\n");
		return 2;
	}
	const std::string& File = Args.Words[0];
	const std::string Out = Args.Shot.empty() ? "korvenna-compare.png" : Args.Shot;
	const std::string Stem = WithoutExtension(Out);
	std::string Names[2];
	for (INT i = 0; i < 2; i++)
	{
		// Words with a CamelCase key before '=' are settings; the rest is the driver.
		std::string Driver, Sets;
		const std::string& Desc = Args.Words[1 + i];
		size_t Pos = 0;
		while (Pos < Desc.size())
		{
			const size_t End = std::min(Desc.find(' ', Pos), Desc.size());
			const std::string Word = Desc.substr(Pos, End - Pos);
			Pos = End + 1;
			if (Word.empty())
				continue;
			const size_t Eq = Word.find('=');
			if (Eq != std::string::npos && Word[0] >= 'A' && Word[0] <= 'Z' && Word.find(',') == std::string::npos)
				Sets += " --set " + Quote(Word);
			else
				Driver += (Driver.empty() ? "" : ",") + Word;
		}
		if (Driver.empty())
			Driver = Args.Driver;
		Names[i] = Stem + (i ? "-b.png" : "-a.png");
		std::string Cmd = Quote(Args.Program) + " replay " + Quote(File) + " --driver " + Quote(Driver) + Sets
		                + " --shot " + Quote(Names[i]) + (Args.Frame ? " --frame " + std::to_string(Args.Frame) : std::string());
		if (RunQuietly(Cmd) != 0)
		{
			std::fprintf(stderr, "korvenna: the replay for \"%s\" failed\n", Desc.c_str());
			return 1;
		}
	}
	FPicture A, B;
	if (!ReadPicturePng(Names[0], A) || !ReadPicturePng(Names[1], B))
	{
		std::fprintf(stderr, "korvenna: cannot read the replayed pictures\n");
		return 1;
	}
	const FPictureDifference D = ComparePictures(A, B, 0);
	if (!D.SameSize)
	{
		std::fprintf(stderr, "korvenna: the two replays gave pictures of different sizes\n");
		return 1;
	}
	std::printf("pixels differing: %d of %d (%.2f%%)\n", D.Differing, D.Total, 100.0 * D.Differing / std::max(1, D.Total));
	std::printf("largest difference: %d\n", D.Largest);
	if (!WritePicturePng(Out, D.Image))
	{
		std::fprintf(stderr, "korvenna: could not write %s\n", Out.c_str());
		return 1;
	}
	std::printf("pictures %s and %s; difference image written to %s\n", Names[0].c_str(), Names[1].c_str(), Out.c_str());
	return 0;
}
