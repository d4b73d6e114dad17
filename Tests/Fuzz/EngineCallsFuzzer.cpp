/*=============================================================================
	EngineCallsFuzzer.cpp: a libFuzzer target that plays an engine against
	the device. The input picks a driver profile with overrides, a few
	settings and a window, then a sequence of engine calls with their
	records. Everything stays inside what the engine promises: calls in the
	engine's order, pointers valid, counts matching what they point at,
	textures of power-of-two levels with their texels and a palette for
	P8, hit records of whole words that are popped as they were pushed.

	A critical error raised by the device's own checks ends the input
	cleanly. A sanitizer report, a crash or a KHR_debug error message is a
	finding: the process aborts with the call that caused it.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "PlatformControl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Reads the input; past its end every read answers 0.
struct FReader
{
	const uint8_t* P;
	size_t N;
	size_t At = 0;
	bool Done() const { return At >= N; }
	uint8_t Byte() { return At < N ? P[At++] : 0; }
	uint16_t Word() { return (uint16_t)(Byte() | (Byte() << 8)); }
	uint32_t Dword() { return (uint32_t)Word() | ((uint32_t)Word() << 16); }
	INT Range(INT Lo, INT Hi) { return Lo + (INT)(Word() % (uint32_t)(Hi - Lo + 1)); }
	// Floats in [Lo, Hi], sometimes an edge value of that range.
	FLOAT Float(FLOAT Lo, FLOAT Hi)
	{
		const uint8_t K = Byte();
		if (K < 8)
		{
			static const FLOAT Edge[] = { 0.f, -0.f, 1.f, -1.f, 1e-6f, 1e6f, -1e6f, 0.5f };
			if (Edge[K] >= Lo && Edge[K] <= Hi)
				return Edge[K];
			return K & 1 ? Lo : Hi;
		}
		return Lo + (Hi - Lo) * (Word() / 65535.f);
	}
	FPlane Plane(FLOAT Lo, FLOAT Hi) { return FPlane(Float(Lo, Hi), Float(Lo, Hi), Float(Lo, Hi), Float(Lo, Hi)); }
	FVector Vector(FLOAT Lo, FLOAT Hi) { return FVector(Float(Lo, Hi), Float(Lo, Hi), Float(Lo, Hi)); }
};

// The poly flags an engine sends; the 16-bit texture request bit is the device's own.
DWORD PolyFlags(FReader& R)
{
	// (PF_Occlude is negative where the engine's enumeration is int.)
	static const DWORD Bits[] = { PF_Invisible, PF_Masked, PF_Translucent, PF_Modulated, PF_NoSmooth,
	                              PF_Selected, PF_Highlighted, PF_RenderFog, DWORD(PF_Occlude), 0x8, 0x100, 0x10000 };
	const DWORD Pick = R.Word();
	DWORD Flags = 0;
	for (size_t i = 0; i < sizeof(Bits) / sizeof(Bits[0]); i++)
		if (Pick & (1u << i))
			Flags |= Bits[i];
	return Flags;
}

// An engine texture: power-of-two levels, each with its own texels.
struct FFuzzTexture
{
	FTextureInfo Info;
	FMipLevel Mips[MAX_TEXTURE_MIPS];
	std::vector<BYTE> Data[MAX_TEXTURE_MIPS];
	FColor Palette[256];
	bool Used = false;
	static bool Dxt1Allowed;

	void Make(FReader& R, DWORD Key)
	{
		std::memset(&Info, 0, sizeof(Info));
		std::memset(Mips, 0, sizeof(Mips));
		// The layout follows the palette: P8 with one, 7-bit BGRA without;
		// DXT1 only while the device reports texture compression.
		const uint8_t Kind = R.Byte();
		const INT Format = (Kind % 3 == 2 && Dxt1Allowed) ? TEXF_DXT1 : (Kind & 1) ? TEXF_RGBA7 : TEXF_P8;
		// At most 2^18 texels on level 0.
		INT ULog = R.Byte() % 11, VLog = R.Byte() % 11;
		while (ULog + VLog > 18)
			ULog > VLog ? ULog-- : VLog--;
		const INT MaxLevels = (ULog > VLog ? ULog : VLog) + 1;
		const INT Levels = 1 + R.Byte() % (MaxLevels < MAX_TEXTURE_MIPS ? MaxLevels : MAX_TEXTURE_MIPS);
		const uint8_t Fill = R.Byte(), Step = R.Byte();
		// Keys are unique: low bits pick the cache's buckets and static maps.
		static const DWORD Low[] = { 0x01, 0x18, 0xE0, 0x42 };
		const DWORD KeyLow = ((DWORD)(R.Byte() & 15) << 20) | ((Key & 0xFFF) << 8) | Low[R.Byte() % 4];
		Info.TextureKey = (QWORD)KeyLow | ((QWORD)(R.Byte() % 3) << 32);
		Info.TexFormat = Format;
		Info.PanU = R.Float(-256, 256);
		Info.PanV = R.Float(-256, 256);
		Info.ScaleU = R.Float(0.01f, 8);
		Info.ScaleV = R.Float(0.01f, 8);
		Info.Width = 1 << ULog;
		Info.Height = 1 << VLog;
		Info.ClampWidth = 1 + R.Word() % Info.Width;
		Info.ClampHeight = 1 + R.Word() % Info.Height;
		if (R.Byte() & 1)
		{
			Info.ClampWidth = Info.Width;
			Info.ClampHeight = Info.Height;
		}
		Info.MipCount = Levels;
		const bool WithPalette = Format == TEXF_P8 || (Format == TEXF_DXT1 && (R.Byte() & 1));
		for (INT i = 0; i < 256; i++)
			Palette[i] = FColor((BYTE)(i * Step), (BYTE)(Fill + i), (BYTE)(i * 3), (BYTE)(i ^ Fill));
		Info.PaletteColors = WithPalette ? Palette : nullptr;
		Info.StateBits = R.Byte() & TEXSTATE_Changed;
		for (INT i = 0; i < Levels; i++)
		{
			FMipLevel& M = Mips[i];
			M.WidthLog2 = (BYTE)(ULog > i ? ULog - i : 0);
			M.HeightLog2 = (BYTE)(VLog > i ? VLog - i : 0);
			M.Width = 1 << M.WidthLog2;
			M.Height = 1 << M.HeightLog2;
			size_t Bytes;
			if (Format == TEXF_DXT1)
				Bytes = size_t((M.Width + 3) / 4) * ((M.Height + 3) / 4) * 8;
			else
				Bytes = size_t(M.Width) * M.Height * (Format == TEXF_P8 ? 1 : 4);
			Data[i].resize(Bytes);
			for (size_t b = 0; b < Bytes; b++)
				Data[i][b] = (BYTE)(Fill + b * Step);
			if (Format == TEXF_RGBA7)
				for (size_t b = 0; b < Bytes; b++)
					Data[i][b] &= 0x7F;
			M.Texels = Data[i].data();
			Info.MipLevels[i] = &M;
		}
		Used = true;
	}
	// The engine's changed contents: new texels, the changed bit set.
	void Change(FReader& R)
	{
		const uint8_t Fill = R.Byte();
		for (INT i = 0; i < Info.MipCount; i++)
			for (size_t b = 0; b < Data[i].size(); b++)
				Data[i][b] = (BYTE)((Data[i][b] + Fill) & (Info.TexFormat == TEXF_RGBA7 ? 0x7F : 0xFF));
		Palette[Fill] = FColor(Fill, 0, 255, Fill);
		Info.StateBits |= TEXSTATE_Changed;
	}
};

bool FFuzzTexture::Dxt1Allowed = false;

// Settings an input may change: booleans, and integers and floats within
// the ranges a configuration file would hold.
struct FSetting { const TCHAR* Key; INT Lo, Hi; bool Float; };
const FSetting Settings[] =
{
#define BOOLP(Name, DefaultOn, Bit) { TEXT(#Name), 0, 1, false },
#define INTP(Name, Default) { TEXT(#Name), -1, 16, false },
#define FLOATP(Name, Default) { TEXT(#Name), -2, 2, true },
	KV_DEVICE_PROPERTIES(BOOLP, INTP, FLOATP)
#undef BOOLP
#undef INTP
#undef FLOATP
	{ TEXT("DebugBits"), 0, 3, false },
	{ TEXT("Brightness"), -1, 11, false },
};
const INT NumSettings = sizeof(Settings) / sizeof(Settings[0]);

void SettingValue(const FSetting& S, FReader& R, TCHAR* Out)
{
	// The frame-rate limit sleeps; a fuzzer cannot wait for it.
	if (!wcscmp(S.Key, TEXT("FrameRateLimit")))
		wcscpy(Out, TEXT("0"));
	else if (S.Float)
		swprintf(Out, 32, TEXT("%g"), (double)R.Float((FLOAT)S.Lo, (FLOAT)S.Hi));
	else if (!wcscmp(S.Key, TEXT("RefreshRate")))
		swprintf(Out, 32, TEXT("%d"), (int)(R.Byte() % 4 * 25 + (R.Byte() & 1) * 60) % 101);
	else if (!wcscmp(S.Key, TEXT("DynamicTexIdRecycleLevel")))
		swprintf(Out, 32, TEXT("%d"), R.Range(0, 300));
	// Size limits that keep every texture within memory: a minimum of 2^13
	// texels a side is a legal setting, but a gigabyte per texture.
	else if (!wcscmp(S.Key, TEXT("MinLogTextureSize")))
		swprintf(Out, 32, TEXT("%d"), R.Range(0, 4));
	else if (!wcsncmp(S.Key, TEXT("MaxLog"), 6))
		swprintf(Out, 32, TEXT("%d"), R.Range(0, 12));
	else
		swprintf(Out, 32, TEXT("%d"), R.Range(S.Lo, S.Hi));
}

const char* const DriverOverrides[] =
{
	"units=1", "units=2", "units=3", "maxtex=64", "maxtex=256", "aniso=2",
	"-GL_ARB_multitexture", "-GL_EXT_texture_env_combine", "-GL_ARB_texture_env_combine",
	"-GL_ARB_vertex_program", "-GL_ARB_fragment_program", "-GL_EXT_texture_compression_s3tc",
	"-GL_EXT_secondary_color", "-GL_EXT_compiled_vertex_array", "-GL_EXT_multi_draw_arrays",
	"-GL_SGIS_generate_mipmap", "-GL_EXT_texture_lod_bias", "-GL_EXT_bgra",
	"-GL_EXT_texture_filter_anisotropic", "-GL_ARB_texture_compression",
	"-WGL_ARB_pixel_format", "-WGL_ARB_multisample", "-WGL_EXT_swap_control",
	"failswap=3", "failswap=2-3", "failgamma", "failsetgamma", "failgetgamma",
	"refuse=glActiveTextureARB", "refuse=glLockArraysEXT", "refuse=glSecondaryColorPointerEXT",
	"refusemode=640x480", "refuserate=75", "rejectprog=#1@3", "rejectprog=!!ARBfp1.0@0",
};
const INT NumDriverOverrides = sizeof(DriverOverrides) / sizeof(DriverOverrides[0]);

// With KV_FUZZ_AVOID_KNOWN set, the inputs steer clear of the findings known
// and not yet fixed, so that a run looks for new ones: size limits changed
// between frames (a texture precached before the next Lock restores them).
const bool AvoidKnown = getenv("KV_FUZZ_AVOID_KNOWN") != nullptr;
bool KnownSetting(const TCHAR* Key)
{
	return AvoidKnown && (!wcscmp(Key, TEXT("MinLogTextureSize")) || !wcsncmp(Key, TEXT("MaxLog"), 6));
}

const TCHAR* const Commands[] = { TEXT("GetRes"), TEXT("DGL BUFFERTRIS"), TEXT("DGL BUILD"), TEXT("DGL"), TEXT("GETRES"), TEXT("Unknown") };

uint64_t GCalls = 0;     // engine calls made, over all inputs
const char* GCall = "";  // the engine call in progress

// The device under test and the engine around it, for one input.
struct FSession
{
	FReader R;
	UViewport* Viewport = nullptr;
	UOpenGLRenderDevice* Device = nullptr;
	UClass* Class = nullptr;
	FFuzzTexture Textures[6];
	FMeshVertex Verts[64];
	FTransform Points[256];
	FSurfacePoly Polys[48];
	FSceneNode Scene;
	BYTE HitBuffer[4096];
	INT HitBufferSize = 0;
	std::vector<INT> HitStack;
	INT HitNames = 0;
	std::vector<FColor> Pixels;
	bool Locked = false, HasScene = false, Hitting = false;
	UBOOL Fullscreen = 0;

	explicit FSession(const uint8_t* Data, size_t Size) : R{ Data, Size } {}

	DWORD NextKey = 1;

	// One of the engine's textures. DXT1 textures are replaced while the
	// device reports no texture compression (the engine loads another form).
	FFuzzTexture& Texture()
	{
		FFuzzTexture& T = Textures[R.Byte() % 6];
		FFuzzTexture::Dxt1Allowed = Device->TextureCompressionSupported != 0;
		if (!T.Used || (T.Info.TexFormat == TEXF_DXT1 && !FFuzzTexture::Dxt1Allowed))
			T.Make(R, NextKey++);
		return T;
	}

	void Configure()
	{
		// Profile and overrides.
		std::string Profile = (R.Byte() & 1) ? "full" : "mesa";
		for (INT n = R.Byte() % 4; n > 0; n--)
		{
			Profile += std::string(",") + DriverOverrides[R.Byte() % NumDriverOverrides];
		}
#ifdef _WIN32
		// Under Wine the test programs' opengl32.dll gives the profile where
		// it can; one with words it cannot give (GDI32's gamma calls,
		// user32's display modes) is read (so the rest of the input means
		// what it means on Linux) and the driver is used as it is.
		{
			Platform::DriverProfile Given;
			std::string Error, Why;
			if (!Platform::ParseDriverProfile(Profile, Given, Error) || !Platform::ProfileGivenHere(Given, Why))
				Profile = "mesa";
		}
#endif
		Platform::DriverProfile P;
		std::string Error;
		if (!Platform::ParseDriverProfile(Profile, P, Error))
		{
			fprintf(stderr, "bad profile %s: %s\n", Profile.c_str(), Error.c_str());
			abort();
		}
		Platform::SetDriverProfile(P);

		// Settings go to the configuration before the class reads it.
		std::wstring Ini = L"[Korvenna.OpenGLRenderDevice]\n";
		for (INT n = R.Byte() % 8; n > 0; n--)
		{
			const FSetting& S = Settings[R.Byte() % NumSettings];
			TCHAR Value[32];
			SettingValue(S, R, Value);
			Ini += std::wstring(S.Key) + L"=" + Value + L"\n";
		}
		Ini += L"FrameRateLimit=0\n";
		GConfig->LoadText(Ini.c_str(), TEXT("System.ini"));
		GIsEditor = (R.Byte() & 7) == 0;
		GTimestamp = R.Byte() & 1;
	}

	bool Start()
	{
		const INT W = R.Range(8, 200), H = R.Range(8, 160);
		const INT ColorBytes = (R.Byte() & 1) ? 2 : 4;
		Fullscreen = (R.Byte() & 7) == 0;
		Viewport = new UViewport(W, H, ColorBytes);
		if (R.Byte() & 1)
			Viewport->Actor->ViewMode = VIEWMODE_OrthoTop + R.Byte() % 3;
		Viewport->Actor->FieldOfView = R.Float(1, 170);
		Viewport->Client->Brightness = R.Float(0, 1);
		Class = UObject::StaticLoadClass(TEXT("Korvenna.OpenGLRenderDevice"));
		if (!Class)
			abort();
		Class->ReloadConfig();
		Device = ConstructObject<UOpenGLRenderDevice>(Class);
		GCall = "Init";
		return Device->Init(Viewport, W, H, ColorBytes, Fullscreen) != 0;
	}

	void SetSceneNode()
	{
		const INT VW = Viewport->SizeX, VH = Viewport->SizeY;
		const INT Left = R.Range(0, VW - 1), Top = R.Range(0, VH - 1);
		const INT W = R.Range(1, VW - Left), H = R.Range(1, VH - Top);
		std::memset(&Scene, 0, sizeof(Scene));
		Scene.SetView(Viewport, Left, Top, W, H, R.Float(1, 170));
		if (R.Byte() & 1)
			Scene.OrthoScale = R.Float(0.01f, 100);
		Device->SetSceneNode(&Scene);
		HasScene = true;
	}

	void Gouraud()
	{
		INT N = 3 + R.Byte() % 10;
		if ((R.Byte() & 15) == 0)
			N = R.Range(0, 64);
		FMeshVertex* Pts[64];
		for (INT i = 0; i < N; i++)
		{
			FMeshVertex& V = Verts[i];
			std::memset(&V, 0, sizeof(V));
			V.Position = FVector(R.Float(-500, 500), R.Float(-500, 500), R.Float(-10, 2000));
			V.Normal = R.Vector(-2, 2);
			V.Light = R.Plane(0, 1.5f);
			V.Fog = R.Plane(0, 1);
			V.U = R.Float(-1000, 1000);
			V.V = R.Float(-1000, 1000);
			Pts[i] = &V;
		}
		FFuzzTexture& T = Texture();
		Device->DrawGouraudPolygon(&Scene, T.Info, Pts, N, PolyFlags(R), nullptr);
	}

	void Tile()
	{
		FFuzzTexture& T = Texture();
		const FLOAT X = R.Float(-50, 250), Y = R.Float(-50, 200);
		const FLOAT XL = R.Float(-10, 300), YL = R.Float(-10, 300);
		const FLOAT U = R.Float(-64, 256), V = R.Float(-64, 256), UL = R.Float(-256, 256), VL = R.Float(-256, 256);
		const FLOAT Z = R.Float(-1, 100);
		const FPlane Color = R.Plane(0, 1.5f), Fog = R.Plane(0, 1);
		Device->DrawTile(&Scene, T.Info, X, Y, XL, YL, U, V, UL, VL, nullptr, Z, Color, Fog, PolyFlags(R));
	}

	void Surface()
	{
		FSurfaceDraw D;
		FSurfaceGeometry G;
		std::memset(&D, 0, sizeof(D));
		std::memset(&G, 0, sizeof(G));
		D.SurfaceFlags = PolyFlags(R);
		D.Texture = &Texture().Info;
		const uint8_t Layers = R.Byte();
		if (Layers & 1) D.LightMapInfo = &Texture().Info;
		if (Layers & 2) D.MacroTextureInfo = &Texture().Info;
		if (Layers & 4) D.DetailTextureInfo = &Texture().Info;
		if (Layers & 8) D.FogMapInfo = &Texture().Info;
		G.MapOrigin = R.Vector(-1000, 1000);
		G.MapXAxis = R.Vector(-2, 2);
		G.MapYAxis = R.Vector(-2, 2);
		INT NumPolys = R.Byte() % 6;
		if ((Layers & 0x30) == 0x30)
			NumPolys = R.Byte() % 48;
		INT Used = 0;
		FSurfacePoly* Prev = nullptr;
		for (INT p = 0; p < NumPolys; p++)
		{
			FSurfacePoly& Poly = Polys[p];
			std::memset(&Poly, 0, sizeof(Poly));
			INT N = 3 + R.Byte() % 6;
			if ((R.Byte() & 15) == 0)
				N = FSurfacePoly::MAX_POINTS;
			Poly.PointCount = N;
			const FVector Base(R.Float(-300, 300), R.Float(-300, 300), R.Float(-10, 1500));
			for (INT i = 0; i < N; i++)
			{
				// Points of the engine's pool are reused round the table.
				FTransform& T = Points[(Used++) % 256];
				std::memset(&T, 0, sizeof(T));
				T.Point = Base + R.Vector(-100, 100);
				Poly.Points[i] = &T;
			}
			if (Prev) Prev->Next = &Poly; else G.FirstPoly = &Poly;
			Prev = &Poly;
		}
		Device->DrawComplexSurface(&Scene, D, G);
	}

	void Lock()
	{
		const FPlane Tint = R.Plane(0, 1), Add = R.Plane(0, 1), Fill = R.Plane(0, 1);
		const DWORD Mode = R.Byte() & 3;
		Hitting = (R.Byte() & 7) == 0;
		if (Hitting)
		{
			const INT X = R.Range(0, Viewport->SizeX - 1), Y = R.Range(0, Viewport->SizeY - 1);
			Viewport->SetHitRect(X, Y, R.Range(1, 8), R.Range(1, 8));
		}
		HitStack.clear();
		HitNames = 0;
		Device->Lock(Tint, Add, Fill, Mode, Hitting ? HitBuffer : nullptr, Hitting ? &HitBufferSize : nullptr);
		Locked = true;
		HasScene = false;
	}

	void Unlock()
	{
		while (!HitStack.empty())
		{
			GCall = "PopHit";
			Device->PopHit(HitStack.back(), 0);
			HitStack.pop_back();
		}
		GCall = "Unlock";
		Device->Unlock(R.Byte() % 8 != 0);
		Locked = false;
		if (Hitting && (HitBufferSize < 0 || HitBufferSize > (INT)sizeof(HitBuffer)))
		{
			fprintf(stderr, "hit buffer size %d\n", HitBufferSize);
			abort();
		}
	}

	void InFrame(uint8_t Op)
	{
		switch (Op % 12)
		{
		case 0: GCall = "SetSceneNode"; SetSceneNode(); return;
		case 1: case 2: GCall = "DrawGouraudPolygon"; Gouraud(); return;
		case 3: GCall = "DrawTile"; Tile(); return;
		case 4: case 5: GCall = "DrawComplexSurface"; Surface(); return;
		case 6:
		{
			const FPlane C = R.Plane(0, 1);
			const DWORD Mode = R.Byte();
			const FVector P1 = R.Vector(-300, 1000), P2 = R.Vector(-300, 1000);
			switch (R.Byte() % 3)
			{
			case 0: GCall = "Draw3DLine"; Device->Draw3DLine(&Scene, C, Mode, P1, P2); return;
			case 1: GCall = "Draw2DLine"; Device->Draw2DLine(&Scene, C, Mode, P1, P2); return;
			default:
				GCall = "Draw2DPoint";
				Device->Draw2DPoint(&Scene, C, Mode, P1.X, P1.Y, P2.X, P2.Y, R.Float(-1, 100));
				return;
			}
		}
		case 7: GCall = "ClearZ"; Device->ClearZ(&Scene); return;
		case 8: GCall = "EndFlash"; Device->EndFlash(); return;
		case 9:
			if (Hitting && HitNames < 40)
			{
				const INT Count = 4 * (R.Byte() % 4);
				BYTE Data[12];
				for (INT i = 0; i < Count; i++)
					Data[i] = R.Byte();
				GCall = "PushHit";
				Device->PushHit(Data, Count);
				HitStack.push_back(Count);
				HitNames += 1 + Count / 4;
			}
			return;
		case 10:
			if (!HitStack.empty())
			{
				GCall = "PopHit";
				Device->PopHit(HitStack.back(), R.Byte());
				HitNames -= 1 + HitStack.back() / 4;
				HitStack.pop_back();
			}
			return;
		default: GCall = "Unlock"; Unlock(); return;
		}
	}

	void OutOfFrame(uint8_t Op)
	{
		switch (Op % 10)
		{
		case 0: case 1: case 2: case 3: GCall = "Lock"; Lock(); return;
		case 4: GCall = "Flush"; Device->Flush(R.Byte() & 1); return;
		case 5: GCall = "PrecacheTexture"; { FFuzzTexture& T = Texture(); Device->PrecacheTexture(T.Info, PolyFlags(R)); } return;
		case 6:
		{
			FStringOutputDevice Out;
			GCall = "Exec";
			Device->Exec(Commands[R.Byte() % 6], Out);
			TCHAR Stats[256];
			GCall = "GetStats";
			Device->GetStats(Stats);
			return;
		}
		case 7:
			Pixels.assign(size_t(Viewport->SizeX) * Viewport->SizeY, FColor(0, 0, 0, 0));
			GCall = "ReadPixels";
			Device->ReadPixels(Pixels.data());
			return;
		case 8:
		{
			const uint8_t K = R.Byte();
			if (K < 64)
			{
				// A resolution change, as the engine asks for it.
				const INT W = R.Range(8, 200), H = R.Range(8, 160);
				const INT ColorBytes = (R.Byte() & 1) ? 2 : 4;
				Fullscreen = (R.Byte() & 3) == 0;
				Viewport->RefuseResize = (R.Byte() & 7) == 0;
				GCall = "SetRes";
				if (!Device->SetRes(W, H, ColorBytes, Fullscreen))
					Stop = true;  // the engine gives up on the device
			}
			else if (K < 128)
				Textures[R.Byte() % 6].Used = false;  // a texture goes, a new one comes
			else if (K < 192)
			{
				FFuzzTexture& T = Texture();
				T.Change(R);
			}
			else
			{
				// A setting changed between frames (the engine's property editor).
				const FSetting& S = Settings[R.Byte() % (NumSettings - 2)];
				TCHAR Value[32];
				SettingValue(S, R, Value);
				if (KnownSetting(S.Key))
					return;
				GConfig->SetString(TEXT("Korvenna.OpenGLRenderDevice"), S.Key, Value);
				Class->ReloadConfig();
				if (UProperty* P = Class->FindProperty(S.Key))
					P->CopyValue(Device, Class->GetDefaultObject());
			}
			return;
		}
		default:
			GCall = "Texture";
			FFuzzTexture::Dxt1Allowed = Device->TextureCompressionSupported != 0;
			Textures[R.Byte() % 6].Make(R, NextKey++);
			return;
		}
	}

	bool Stop = false;

	void Run()
	{
		Configure();
		if (!Start())
			return;
		for (INT Calls = 0; Calls < 3000 && !R.Done() && !Stop; Calls++)
		{
			const uint8_t Op = R.Byte();
			if (Locked && !HasScene && Op % 12 != 11)
			{
				GCall = "SetSceneNode";
				SetSceneNode();
			}
			else if (Locked)
				InFrame(Op);
			else
				OutOfFrame(Op);
			CountCall();
			if (Trace)
				fprintf(stderr, "call %s\n", GCall);
		}
		if (Locked)
			Unlock();
	}

	static void CountCall();
	static bool Trace;
};

bool FSession::Trace = getenv("KV_FUZZ_TRACE") != nullptr;

void FSession::CountCall() { GCalls++; }

void Report(const Platform::DebugMessage& M)
{
	if (!M.IsError())
		return;
	fprintf(stderr, "GL error after %s: %s\n", GCall, M.Text.c_str());
	abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The count of engine calls made; with KV_FUZZ_COUNT_FILE set it is also
	// appended there (the fuzzer's fork mode runs many processes).
	atexit([]
	{
		fprintf(stderr, "engine calls without a finding: %llu\n", (unsigned long long)GCalls);
		if (const char* Name = getenv("KV_FUZZ_COUNT_FILE"))
			if (FILE* F = fopen(Name, "a"))
			{
				fprintf(F, "%llu\n", (unsigned long long)GCalls);
				fclose(F);
			}
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Platform::ResetForTest();
	appInit(TEXT("-nolog -silent"));
	Platform::SetDebugMessageHandler(Report);

	FSession* S = new FSession(Data, Size);
	bool Critical = false;
	try
	{
		S->Run();
	}
	catch (const FCriticalError&)
	{
		Critical = true;
	}
	// Shut down as the engine does: after a critical error only
	// ShutdownAfterError is called, and the process ends; the fuzzer's
	// process goes on, so the module's frame and device counts are reset.
	if (S->Device)
	{
		try
		{
			if (Critical)
				S->Device->ShutdownAfterError();
			UOpenGLRenderDevice::LockCount = 0;
			if (UOpenGLRenderDevice::NumDevices > 0 && S->Device->m_hDC)
				S->Device->Exit();
		}
		catch (const FCriticalError&)
		{
		}
		delete S->Device;
	}
	UOpenGLRenderDevice::NumDevices = 0;
	UOpenGLRenderDevice::AllContexts.Empty();
	delete S->Viewport;
	delete S;
	Platform::SetDebugMessageHandler(nullptr);
	Platform::ResetForTest();
	appExit();
	return 0;
}
