/*=============================================================================
	TextureCacheTest.cpp: bind keys and the binding test, the cache sets,
	eviction ages, the pools, precaching and emptying.
=============================================================================*/

#include "TextureTestSupport.h"

#include <algorithm>
#include <map>

// Tests a texture cache against a traced GL driver: each test binds small generated textures, then
// inspects cache containers, per-unit records or the GL calls made. A key's high half decides
// between the permanent set and the recyclable one, and dynamic entries leave the latter when a
// scan finds them too old and held by no unit. Evicted names go to pools that later binds draw
// from, and a flush deletes them. Tests drive age through the device's frame counter, and usually
// clear the unit records before a scan, since a bound entry is kept. Later fixtures stream
// hundreds of textures and share one cache between two devices.
class TextureCacheTest : public TextureTest
{
protected:
	// Looks in the container directly, so asking neither binds the texture nor changes its age. A
	// zero high key selects the permanent set, with bits 12 to 15 as bucket: 0x5010 is in bucket
	// 5. Otherwise bits 20 to 23 choose it, so 0x00300018 is in bucket 3, under the joined 64-bit
	// key.
	bool Cached(DWORD KeyLow, DWORD KeyHigh)
	{
		FTexCacheContainers& C = *Device->TexCache;
		if (!KeyHigh)
			return C.Permanent[(KeyLow >> 12) & 15].count(KeyLow) != 0;
		return C.Recyclable[(KeyLow >> 20) & 15].count(((QWORD)KeyHigh << 32) | KeyLow) != 0;
	}
	// Runs the end-of-frame scan of frame Frame, as Unlock does.
	void ScanAt(INT Frame)
	{
		// Setting the counter directly lets a test jump to an age without running the frames
		// between.
		Device->FrameCount = Frame;
		Device->ScanForOldTextures();
	}
	// Drops the units' hold on their entries while the entries stay cached. Without this a scan
	// would keep whatever was bound last, however old. All ones in both key halves is the same
	// empty state a flush leaves.
	void ForgetUnits()
	{
		for (FBoundTexUnit& U : Device->BoundTextures)
		{
			U.KeyLow = U.KeyHigh = 0xFFFFFFFF;
			U.Entry = nullptr;
		}
	}
};

TEST_F(TextureCacheTest, RepeatedBindOfTheBoundTextureCallsNothing)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker T(0x10, 1, 8, 8, 1, TEXF_P8, true);
	Bind(T);
	StartTrace();
	Bind(T);
	Device->PrecacheTexture(T.Info, 0);
	EXPECT_TRUE(StopTrace().empty()) << Join(Platform::TraceLines());
}

TEST_F(TextureCacheTest, HitBindsWithoutUpload)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	FTexMaker A(0x20, 1, 8, 8, 1, TEXF_P8, true), B(0x21, 1, 8, 8, 1, TEXF_P8, true);
	FTexCacheEntry* EA = Bind(A);
	Bind(B);
	StartTrace();
	EXPECT_EQ(EA, Bind(A));
	EXPECT_EQ((std::vector<std::string>{ "glBindTexture(GL_TEXTURE_2D, " + std::to_string(EA->GLName) + ")" }), StopTrace());
}

TEST_F(TextureCacheTest, KeysChooseTheSetAndKind)
{
	Device->CacheStaticMaps = 1;
	// The last two rows differ only in the low byte of the key. With CacheStaticMaps on, 0x18 is
	// expected to give a static map and 0x19 a dynamic entry.
	struct { DWORD Low, High; INT Kind; } Cases[] = {
		{ 0x5010, 0, TEXKIND_Permanent },
		{ 0x00300018, 7, TEXKIND_StaticMap },
		{ 0x00300019, 7, TEXKIND_Dynamic },
	};
	for (auto& C : Cases)
	{
		FTexMaker T(C.Low, C.High, 8, 8, 1, TEXF_P8, true);
		FTexCacheEntry* E = Bind(T);
		EXPECT_EQ(C.Kind, E->Kind);
		EXPECT_TRUE(Cached(C.Low, C.High));
		if (C.High)
		{
			EXPECT_EQ((C.Low >> 20) & 15, E->Bucket);
		}
		// The entry just bound is the newest one, yet its Newer link must be set if it is dynamic.
		// A null link therefore means "not on the list", not "end of the list".
		EXPECT_EQ(C.Kind == TEXKIND_Dynamic, E->Newer != nullptr) << "only dynamic entries are on the LRU list";
	}
}

TEST_F(TextureCacheTest, MaskedTextureHackKeepsTwoEntries)
{
	for (UBOOL Hack : { 0, 1 })
	{
		Device->MaskedTextureHack = Hack;
		// Each pass gets its own key, 0x0A00E0 then 0x0A01E0, so the second cannot hit the first
		// one's entry. Bit 0 is clear in both, which leaves it free to mark the masked variant.
		const DWORD Low = 0x0A00E0 + (Hack << 8);
		FTexMaker T(Low, 1, 8, 8, 1, TEXF_P8, true);
		FTexCacheEntry* Unmasked = Bind(T, 0);
		FTexCacheEntry* Masked = Bind(T, 0x2);
		// With the hack on, the masked bind is recorded as 0x0A01E1; with it off, both binds share
		// 0x0A00E0 and one entry.
		EXPECT_EQ(Hack ? Low | 1 : Low, Device->BoundTextures[0].KeyLow);
		EXPECT_EQ(!Hack, Unmasked == Masked);
		EXPECT_EQ(!!Hack, Cached(Low | 1, 1));
	}
}

TEST_F(TextureCacheTest, EvictionAges)
{
	// Every row binds at frame 10, and an entry goes when its age exceeds the level. At level 100,
	// frame 110 gives age 100 and keeps it, while frame 111 gives 101 and evicts. Level 0 still
	// spares the frame of the bind, and a negative level turns eviction off.
	struct FCase { const char* What; INT Level; DWORD Low; UBOOL Static, Held; INT ScanFrame; bool Evicted; } Cases[] = {
		{ "N+100 keeps",      100, 0x00100001, 0, 0, 110, false },
		{ "N+101 evicts",     100, 0x00100002, 0, 0, 111, true },
		{ "level 0 evicts",     0, 0x00100003, 0, 0,  11, true },
		{ "level 0 same frame", 0, 0x00100004, 0, 0,  10, false },
		{ "negative keeps",    -1, 0x00100005, 0, 0, 100000, false },
		{ "static map keeps",   0, 0x00100018, 1, 0, 500, false },
		{ "held by unit keeps", 0, 0x00100006, 0, 1, 500, false },
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.What);
		// Empties the pools as well, so the pool check at the end of a case sees only what that
		// case evicted.
		Device->FlushTextureCache(0);
		Device->DynamicTexIdRecycleLevel = C.Level;
		Device->CacheStaticMaps = C.Static;
		Device->FrameCount = 10;
		FTexMaker T(C.Low, 1, 8, 8, 1, TEXF_P8, true);
		// Held on unit 3 or bound and then forgotten by the units.
		Bind(T, 0, C.Held ? 3 : 0);
		if (!C.Held)
			ForgetUnits();
		ScanAt(C.ScanFrame);
		EXPECT_EQ(!C.Evicted, Cached(C.Low, 1));
		// An evicted entry must turn up in one of the two pools, whichever applies, and a kept one
		// must leave both empty.
		EXPECT_EQ(C.Evicted, Device->TexCache->NamePool != nullptr || !Device->TexCache->SizedPool.empty());
	}
}

TEST_F(TextureCacheTest, OldestGoesFirstAndTheScanStopsAtTheFirstYoungEntry)
{
	Device->DynamicTexIdRecycleLevel = 5;
	FTexMaker A(0x00200001, 1, 8, 8, 1, TEXF_P8, true), B(0x00200002, 1, 8, 8, 1, TEXF_P8, true);
	Device->FrameCount = 0;
	Bind(A);
	Device->FrameCount = 3;
	Bind(B);
	ForgetUnits();
	// At frame 6 A is 6 frames old, over the level of 5, while B is only 3 and must stay.
	ScanAt(6);
	EXPECT_FALSE(Cached(A.Info.KeyLow(), 1));
	EXPECT_TRUE(Cached(B.Info.KeyLow(), 1));
}

TEST_F(TextureCacheTest, UnlockScansAndCountsTheFrame)
{
	Device->DynamicTexIdRecycleLevel = 0;
	FTexMaker A(0x00300001, 1, 8, 8, 1, TEXF_P8, true);
	LockFrame();
	const INT Frame = Device->FrameCount;
	Bind(A);
	ForgetUnits();
	// The scan has to run before the counter is raised. A then has age 0 and survives level 0; in
	// the other order it would be 1 frame old and gone already.
	UnlockFrame();
	EXPECT_EQ(Frame + 1, Device->FrameCount);
	EXPECT_TRUE(Cached(A.Info.KeyLow(), 1)) << "bound in the frame just scanned";
	LockFrame();
	// This scan sees A at age 1, which is over level 0.
	UnlockFrame();
	EXPECT_FALSE(Cached(A.Info.KeyLow(), 1));
}

TEST_F(TextureCacheTest, PoolsReuseNamesAndStorage)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	struct { UBOOL TexPool; const char* Upload; } Cases[] = {
		{ 1, "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_BGRA, GL_UNSIGNED_BYTE, " },
		{ 0, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, " },
	};
	DWORD Low = 0x00400001;
	for (auto& C : Cases)
	{
		SCOPED_TRACE(C.TexPool);
		Device->UseTexPool = C.TexPool;
		Device->DynamicTexIdRecycleLevel = 0;
		FTexMaker Old(Low++, 1, 16, 16, 1, TEXF_RGBA7, false), New(Low++, 1, 16, 16, 1, TEXF_RGBA7, false);
		New.FillBGRA([](INT, INT x, INT y) { return Bgra7(10, 20, (BYTE)(x + y), 127); });
		Device->FrameCount = 0;
		const GLuint Name = Bind(Old)->GLName;
		ForgetUnits();
		ScanAt(1);
		ASSERT_FALSE(Cached(Old.Info.KeyLow(), 1));
		EXPECT_EQ(C.TexPool ? 1u : 0u, Device->TexCache->SizedPool.size());
		StartTrace();
		FTexCacheEntry* E = Bind(New);
		StopTrace();
		EXPECT_EQ(Name, E->GLName);
		EXPECT_EQ(0, TraceCountPrefix("glGenTextures"));
		EXPECT_EQ(1, TraceCountPrefix(C.Upload)) << Join(Platform::TraceLines());
		EXPECT_NE(nullptr, Device->TexNodeFreeList) << "the pooled node is kept for the next entry";
		EXPECT_EQ(FColor(2 * 9, 40, 20, 254), ReadLevel(0).At(4, 5));
		Device->FlushTextureCache(0);
	}
}

// A name from the name pool comes with no stored levels: a smaller texture
// on it is uploaded whole and drawn as itself. With UseTexIdPool off the
// pool is not drawn from at all.
TEST_F(TextureCacheTest, NamePoolNamesCarryNoStorageAndObeyUseTexIdPool)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Device->UseTexPool = 0;
	Device->DynamicTexIdRecycleLevel = 0;
	DWORD Low = 0x00410001;
	for (const UBOOL IdPool : { 1, 0 })
	{
		SCOPED_TRACE(IdPool);
		Device->UseTexIdPool = IdPool;
		FTexMaker Old(Low++, 1, 16, 16, 1, TEXF_RGBA7, false), New(Low++, 1, 8, 8, 1, TEXF_RGBA7, false);
		Old.FillBGRA([](INT, INT, INT) { return Bgra7(0, 0, 127, 127); });
		New.FillBGRA([](INT, INT x, INT y) { return Bgra7((BYTE)(y * 15), 10, (BYTE)(x * 15), 127); });
		Device->FrameCount = 0;
		const GLuint Name = Bind(Old)->GLName;
		ForgetUnits();
		ScanAt(1);
		ASSERT_NE(Device->TexCache->NamePool, nullptr);
		StartTrace();
		FTexCacheEntry* E = Bind(New);
		StopTrace();
		EXPECT_EQ(E->GLName == Name, IdPool != 0);
		EXPECT_EQ(TraceCountPrefix("glGenTextures"), IdPool ? 0 : 1);
		EXPECT_EQ(TraceCountPrefix("glTexSubImage2D"), 0);
		const FLevel L = ReadLevel(0);
		EXPECT_EQ(L.W, 8);
		EXPECT_EQ(L.H, 8);

		// Drawn over 64 x 64 pixels: texel (x, y) covers pixels 8x to 8x + 7.
		LockFrame();
		FSceneNode S = Scene();
		Device->SetSceneNode(&S);
		Device->DrawTile(&S, New.Info, 0, 0, 64, 64, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), PF_NoSmooth);
		UnlockFrame();
		const Platform::Frame F = LastFrame();
		for (INT y = 0; y < 8; y++)
			for (INT x = 0; x < 8; x++)
			{
				const uint8_t* P = F.Pixel(x * 8 + 4, y * 8 + 4);
				EXPECT_EQ(P[0], x * 30) << x << "," << y;
				EXPECT_EQ(P[2], y * 30) << x << "," << y;
			}
		Device->FlushTextureCache(0);
	}
}

TEST_F(TextureCacheTest, FlushDeletesEveryNameOnceAndForgetsTheUnits)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	Device->DynamicTexIdRecycleLevel = 0;
	FTexMaker P(0x9000, 0, 8, 8, 1, TEXF_P8, true), D1(0x00500001, 1, 8, 8, 1, TEXF_P8, true),
	          D2(0x00500002, 1, 16, 16, 1, TEXF_RGBA7, false), D3(0x00500003, 1, 16, 16, 1, TEXF_RGBA7, false);
	// A first flush gives the memory stack the chunk it keeps.
	Bind(P);
	Device->FlushTextureCache(0);
	const INT Before = GMalloc->OutstandingAllocations();
	Device->FrameCount = 0;
	Bind(P);
	Bind(D1, 0, 1);
	Bind(D2, 0, 2);
	ForgetUnits();
	ScanAt(1);               // D1 and D2 go to the pools
	Bind(D3, 0, 3);          // takes a pooled name; its node joins the free list
	Device->UsePrecache = 1;
	Device->PrecacheRequested = 0;
	StartTrace();
	Device->FlushTextureCache(1);
	StopTrace();
	EXPECT_EQ(1, TraceCountPrefix("glDeleteTextures(3, ")) << Join(Platform::TraceLines());
	EXPECT_EQ(1u, Platform::TraceLines().size());
	EXPECT_EQ(1, Device->PrecacheRequested);
	for (const FBoundTexUnit& U : Device->BoundTextures)
	{
		EXPECT_EQ(0xFFFFFFFFu, U.KeyLow);
		EXPECT_EQ(0xFFFFFFFFu, U.KeyHigh);
		EXPECT_EQ(nullptr, U.Entry);
	}
	EXPECT_EQ(nullptr, Device->TexNodeFreeList);
	EXPECT_LE(GMalloc->OutstandingAllocations(), Before) << "every node is freed";

	StartTrace();
	Device->FlushTextureCache(0);
	EXPECT_EQ(0, TraceCountPrefix("glDeleteTextures")) << "nothing cached, nothing deleted";
	StopTrace();

	// The next bind reaches GL again.
	StartTrace();
	Bind(P);
	StopTrace();
	EXPECT_EQ(1, TraceCountPrefix("glGenTextures"));
}

TEST_F(TextureCacheTest, PermanentEntriesAreNeverEvicted)
{
	Device->DynamicTexIdRecycleLevel = 0;
	FTexMaker P(0x9100, 0, 8, 8, 1, TEXF_P8, true);
	Device->FrameCount = 0;
	Bind(P);
	ForgetUnits();
	// Age 1000 at level 0 would evict any unheld dynamic entry.
	ScanAt(1000);
	EXPECT_TRUE(Cached(0x9100, 0));
}

TEST_F(TextureCacheTest, PrecacheBindsThroughUnitZerosRecord)
{
	FTexMaker T(0x9200, 1, 8, 8, 1, TEXF_P8, true);
	T.Info.PanU = 3;
	T.Info.PanV = 4;
	// Precaching goes through the ordinary bind on unit 0, so the key, the flag 0x800 and the pan
	// values must all land in that unit's record.
	Device->PrecacheTexture(T.Info, 0x800);
	const FBoundTexUnit& U = Device->BoundTextures[0];
	EXPECT_EQ(0x9200u, U.KeyLow);
	EXPECT_EQ(0x800u, U.NoSmooth);
	EXPECT_EQ(3.f, U.UPan);
	EXPECT_EQ(4.f, U.VPan);
	ASSERT_NE(nullptr, U.Entry);
	EXPECT_EQ((GLint)U.Entry->GLName, GetInteger(GL_TEXTURE_BINDING_2D));
}

// Two devices with ShareLists use the module-wide containers.
/*-----------------------------------------------------------------------------
	Streams of new textures under the default pools.
-----------------------------------------------------------------------------*/

// One kind of texture of a stream: its format, its draw flags and the low byte
// of its key (0xE0 with a 16-bit request).
struct FStreamKind { const char* What; INT Format; bool Palette; DWORD PolyFlags; DWORD KeyByte; INT UploadType; GLenum Internal; };

// Stream cases refer to these rows by index, so inserting or reordering rows changes what they
// test. The last two columns are the upload type and internal format expected of the entry.
const FStreamKind StreamKinds[] = {
	{ "DXT1", TEXF_DXT1, false, 0, 0x01, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT },
	{ "DXT1AsDXT3", TEXF_DXT1, false, 0, 0x02, 1, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT },
	{ "PalettedIndices", TEXF_P8, true, 0, 0x03, 2, GL_COLOR_INDEX8_EXT },
	{ "PalettedRGBA8", TEXF_P8, true, 0x2, 0x04, 3, GL_RGBA8 },
	{ "Paletted16Bit", TEXF_P8, true, 0x2, 0xE0, 3, GL_RGB5_A1 },
	{ "BGRA7", TEXF_RGBA7, false, 0, 0x05, 4, GL_RGBA8 },
};

// Kinds holds row numbers of StreamKinds, used in turn, one per frame.
struct FStreamCase { const char* Name; std::vector<INT> Kinds; bool MixSizes; };

class TextureStreamTest : public TextureTest, public ::testing::WithParamInterface<FStreamCase>
{
protected:
	// Every upload type is reachable; the pools and the recycle level keep
	// their defaults.
	TextureStreamTest()
	{
		// Set in the constructor because GoogleTest runs it before SetUp.
		Driver = "full";
		Ini = L"[Korvenna.OpenGLRenderDevice]\nUsePalette=True\nUseS3TC=True\nUse16BitTextures=True\n";
	}
};

TEST_P(TextureStreamTest, NamesStayBoundedForAnyStreamOfNewTextures)
{
	KV_NEEDS_LINUX_LAYER(GLTrace);
	ASSERT_TRUE(Device->UseTexIdPool && Device->UseTexPool);
	ASSERT_EQ(100, Device->DynamicTexIdRecycleLevel);
	ASSERT_TRUE(Device->TextureCompressionSupported && Device->UsePalette);
	static const INT Sizes[][2] = { { 64, 64 }, { 16, 16 }, { 32, 8 }, { 8, 32 } };
	const FStreamCase& Case = GetParam();
	const INT Frames = 4 * (Device->DynamicTexIdRecycleLevel + 1);
	StartTrace();
	for (INT f = 0; f < Frames; f++)
	{
		const FStreamKind& K = StreamKinds[Case.Kinds[f % Case.Kinds.size()]];
		const INT* Size = Sizes[Case.MixSizes ? (f / (INT)Case.Kinds.size() + f) % 4 : 0];
		FTexMaker T(((DWORD)f << 8) | K.KeyByte, 1, Size[0], Size[1], 3, K.Format, K.Palette);
		Device->Lock(FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 0, nullptr, nullptr);
		// Only within the frame: a change seen by Lock would empty the cache.
		Device->TexDXT1ToDXT3 = K.UploadType == 1;
		FTexCacheEntry* E = Bind(T, K.PolyFlags);
		Device->TexDXT1ToDXT3 = 0;
		Device->Unlock(0);
		ASSERT_EQ(K.UploadType, E->UploadType) << K.What;
		ASSERT_EQ(K.Internal, E->InternalFormat) << K.What;
		// A reused name holds the new texture's size.
		const FLevel L = ReadLevel(0);
		ASSERT_EQ(Size[0], L.W) << K.What << " in frame " << f;
		ASSERT_EQ(Size[1], L.H) << K.What << " in frame " << f;
	}
	StopTrace();
	// The entries of the last recycle-level frames are alive, and one more
	// whose name the next texture takes.
	EXPECT_LE(TraceCountPrefix("glGenTextures("), Device->DynamicTexIdRecycleLevel + 2);
	INT Alive = 0;
	FTexCacheContainers& C = *Device->TexCache;
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
		Alive += (INT)C.Recyclable[b].size();
	for (FTexCacheNode* N = C.NamePool; N; N = N->Next)
		Alive++;
	for (auto& Pair : C.SizedPool)
		for (FTexCacheNode* N = Pair.second; N; N = N->Next)
			Alive++;
	EXPECT_LE(Alive, Device->DynamicTexIdRecycleLevel + 2);
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TextureStreamTest, ::testing::Values(
	FStreamCase{ "DXT1", { 0 }, false },
	FStreamCase{ "DXT1AsDXT3", { 1 }, false },
	FStreamCase{ "PalettedIndices", { 2 }, false },
	FStreamCase{ "PalettedRGBA8", { 3 }, false },
	FStreamCase{ "Paletted16Bit", { 4 }, false },
	FStreamCase{ "BGRA7", { 5 }, false },
	FStreamCase{ "BGRA7OfMixedSizes", { 5 }, true },
	FStreamCase{ "EveryKindOfMixedSizes", { 0, 1, 2, 3, 4, 5 }, true }),
	[](const ::testing::TestParamInfo<FStreamCase>& I) { return std::string(I.param.Name); });

/*-----------------------------------------------------------------------------
	Shared containers.
-----------------------------------------------------------------------------*/

class SharedTextureCacheTest : public TextureTest
{
protected:
	SharedTextureCacheTest() { Ini = L"[Korvenna.OpenGLRenderDevice]\nShareLists=True\n"; }

	// A second device on the same containers, with T bound on its unit 0.
	void SecondDeviceBinding(FTexMaker& T, UOpenGLRenderDevice*& Second)
	{
		UViewport* SecondViewport = new UViewport(WindowX, WindowY);
		ExtraViewports.push_back(SecondViewport);
		Second = NewDevice();
		// ASSERT_TRUE can only return from a void function, which is why the device comes back
		// through a reference. Callers need ASSERT_NO_FATAL_FAILURE to stop as well, since Second
		// may not be usable.
		ASSERT_TRUE(Second->Init(SecondViewport, WindowX, WindowY, 4, 0)) << LogDump();
		Second->BindTexture(0, T.Info, 0);
	}
};

TEST_F(SharedTextureCacheTest, ShareListsUsesTheModuleWideSet)
{
	EXPECT_EQ(&UOpenGLRenderDevice::SharedTexCache(), Device->TexCache);
	FTexMaker T(0x00600001, 1, 8, 8, 1, TEXF_P8, true);
	Bind(T);
	// Bucket 6 comes from bits 20 to 23 of 0x00600001.
	EXPECT_EQ(1u, UOpenGLRenderDevice::SharedTexCache().Recyclable[6].size());
	Device->FlushTextureCache(0);
	EXPECT_EQ(0u, UOpenGLRenderDevice::SharedTexCache().Recyclable[6].size());
}

// A texture one device sent to the card is found in the shared set by the
// other, whose context reads the same texels: the second device's context
// shares the first one's objects.
TEST_F(SharedTextureCacheTest, ATextureSentByOneDeviceIsTheOthersToo)
{
	FTexMaker Other(0x00600004, 1, 8, 8, 1, TEXF_P8, true);
	UOpenGLRenderDevice* Second = nullptr;
	ASSERT_NO_FATAL_FAILURE(SecondDeviceBinding(Other, Second));

	FTexMaker Pattern(0x00600003, 1, 8, 8, 1, TEXF_RGBA7, false);
	Pattern.FillBGRA([](INT, INT X, INT Y) { return Bgra7((BYTE)(X * 15), (BYTE)(Y * 15), 127, 127); });
	Device->MakeCurrent();
	FTexCacheEntry* First = Bind(Pattern);
	ASSERT_NE(nullptr, First);

	Second->MakeCurrent();
	Second->BindTexture(0, Pattern.Info, 0);
	EXPECT_EQ(First, Second->BoundTextures[0].Entry) << "found in the shared set, not sent again";
	const FLevel L = ReadLevel(0);
	ASSERT_EQ(L.W, 8) << "the second context does not know the first one's texture";
	ASSERT_EQ(L.H, 8);
	for (INT Y : { 0, 5 })
		for (INT X : { 1, 7 })
			EXPECT_EQ(FColor(254, (BYTE)(Y * 30), (BYTE)(X * 30), 254), L.At(X, Y)) << X << ", " << Y;
}

TEST_F(SharedTextureCacheTest, EmptyingTheSharedSetForgetsTheBindingsOfEverySharingDevice)
{
	// A second device draws from the same containers and holds an entry.
	FTexMaker T(0x00600001, 1, 8, 8, 1, TEXF_P8, true);
	UOpenGLRenderDevice* Second = nullptr;
	ASSERT_NO_FATAL_FAILURE(SecondDeviceBinding(T, Second));
	ASSERT_NE(nullptr, Second->BoundTextures[0].Entry);

	// The first device empties the shared set: no unit of either device may keep a freed entry.
	Device->MakeCurrent();
	// Frees entries that the other device's units still point to, so the flush has to reach the
	// records of every device on the set, not just its own.
	Device->FlushTextureCache(0);
	for (UOpenGLRenderDevice* D : { Device, Second })
	{
		EXPECT_EQ(nullptr, D->BoundTextures[0].Entry);
		EXPECT_EQ(0xFFFFFFFFu, D->BoundTextures[0].KeyLow);
		EXPECT_EQ(0xFFFFFFFFu, D->BoundTextures[0].KeyHigh);
	}
	// The second device's end-of-frame scan finds nothing to touch.
	Second->MakeCurrent();
	Second->ScanForOldTextures();
}

TEST_F(SharedTextureCacheTest, AnEntryHeldByAnotherSharingDeviceIsNeverEvicted)
{
	FTexMaker T(0x00600001, 1, 8, 8, 1, TEXF_P8, true);
	UOpenGLRenderDevice* Second = nullptr;
	ASSERT_NO_FATAL_FAILURE(SecondDeviceBinding(T, Second));
	FTexCacheEntry* Held = Second->BoundTextures[0].Entry;
	ASSERT_NE(nullptr, Held);

	// The first device's scans, long after the entry was bound, leave it cached.
	Device->MakeCurrent();
	Device->DynamicTexIdRecycleLevel = 10;
	// Fifty scans at level 10 take the entry far past its allowed age. Only the second device's
	// unit holds it, so the scan must look at the units of all sharing devices.
	for (INT Frame = 0; Frame < 50; Frame++)
	{
		Device->ScanForOldTextures();
		Device->FrameCount++;
	}
	EXPECT_EQ(1u, UOpenGLRenderDevice::SharedTexCache().Recyclable[6].count(((QWORD)1 << 32) | 0x00600001u));
	EXPECT_EQ(Held, Second->BoundTextures[0].Entry);
}

TEST_F(SharedTextureCacheTest, ADeviceDeletedWithoutExitLeavesTheSharingDevices)
{
	FTexMaker T(0x00600001, 1, 8, 8, 1, TEXF_P8, true);
	UOpenGLRenderDevice* Second = nullptr;
	ASSERT_NO_FATAL_FAILURE(SecondDeviceBinding(T, Second));
	ASSERT_NE(nullptr, Second->BoundTextures[0].Entry);

	// The engine deletes the second device without Exit.
	ExtraDevices.erase(std::find(ExtraDevices.begin(), ExtraDevices.end(), Second));
	delete Second;

	// The first device's scans and flushes reach no unit of the deleted one.
	Device->MakeCurrent();
	Device->DynamicTexIdRecycleLevel = 10;
	// Twenty frames pass the level of 10. With its holder gone the entry must now be evicted,
	// unlike in the previous test, which also shows that the deleted device's hold went with it.
	for (INT Frame = 0; Frame < 20; Frame++)
	{
		Device->ScanForOldTextures();
		Device->FrameCount++;
	}
	EXPECT_EQ(0u, UOpenGLRenderDevice::SharedTexCache().Recyclable[6].size()) << "the entry it held is evicted";
	Device->FlushTextureCache(0);

	// The first device still draws with the shared cache.
	FTexMaker Red(0x00600002, 1, 8, 8, 1, TEXF_RGBA7, false);
	Red.FillBGRA([](INT, INT, INT) { return Bgra7(0, 0, 127, 127); });
	LockFrame();
	FTexCacheEntry* E = Bind(Red);
	ASSERT_NE(nullptr, E);
	// Full 7-bit red, 127, doubles to 254, so the texel shows that a fresh upload through the
	// shared set still works.
	EXPECT_EQ(FColor(254, 0, 0, 254), ReadLevel(0).At(3, 3));
	UnlockFrame();
}

// A bucket's map against an ordered reference: keys numbered one after the
// other (as the level's maps are) and keys spread over the whole word,
// inserted, some removed in a shuffled order, some inserted again; a few
// thousand keys make the arrays grow several times. Iteration follows the
// keys' order.
TEST(TexKeyMapTest, FindsExactlyTheKeysPresentThroughInsertionsAndRemovals)
{
	struct FCase { const char* Name; QWORD First, Step; };
	const FCase Cases[] = {
		{ "numbered keys", ((QWORD)0xDE7A1 << 32) | 1, 1 },
		{ "spread keys", ((QWORD)1 << 32) | 0x00100000, 0x9E3779B97F4A7C15ull },
		{ "low words only", 0x00001000, 0x10 },
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		TTexKeyMap<QWORD> Map;
		std::set<QWORD> Reference;
		std::vector<FTexCacheNode> Nodes(3000);
		std::vector<QWORD> Keys;
		for (size_t i = 0; i < Nodes.size(); i++)
		{
			const QWORD Key = C.First + C.Step * i;
			Keys.push_back(Key);
			ASSERT_TRUE(Map.insert(Key, &Nodes[i]));
			Reference.insert(Key);
		}
		DWORD Seed = 7;
		std::vector<QWORD> Shuffled = Keys;
		for (size_t i = Shuffled.size() - 1; i > 0; i--)
		{
			Seed = Seed * 1664525u + 1013904223u;
			std::swap(Shuffled[i], Shuffled[(Seed >> 8) % (DWORD)(i + 1)]);
		}
		for (size_t i = 0; i < Shuffled.size(); i += 2)
		{
			Map.erase(Shuffled[i]);
			Reference.erase(Shuffled[i]);
		}
		Map.erase(C.First - 1);   // absent: nothing changes
		for (size_t i = 0; i < Shuffled.size(); i += 6)
		{
			const size_t n = std::find(Keys.begin(), Keys.end(), Shuffled[i]) - Keys.begin();
			ASSERT_TRUE(Map.insert(Shuffled[i], &Nodes[n]));
			Reference.insert(Shuffled[i]);
		}
		EXPECT_EQ(Reference.size(), Map.size());
		for (size_t i = 0; i < Keys.size(); i++)
		{
			FTexCacheNode* Found = Map.find(Keys[i]);
			if (Reference.count(Keys[i]))
				EXPECT_EQ(&Nodes[i], Found) << "key " << Keys[i];
			else
				EXPECT_EQ(nullptr, Found) << "key " << Keys[i];
		}
		std::vector<QWORD> Visited;
		Map.ForEach([&](QWORD Key, FTexCacheNode*) { Visited.push_back(Key); });
		EXPECT_EQ(std::vector<QWORD>(Reference.begin(), Reference.end()), Visited);
		Map.clear();
		EXPECT_EQ(0u, Map.size());
		EXPECT_EQ(nullptr, Map.find(Keys[1]));
	}
}

namespace
{
	std::vector<GLuint> GDeletedNames;
	void (APIENTRY* GRealDeleteTextures)(GLsizei, const GLuint*) = nullptr;
	void APIENTRY RecordDeleteTextures(GLsizei N, const GLuint* Names)
	{
		GDeletedNames.assign(Names, Names + N);
		GRealDeleteTextures(N, Names);
	}
}

// Flush hands the names to GL bucket by bucket, each in the order of the keys.
TEST_F(TextureCacheTest, FlushDeletesTheNamesOfEachBucketInKeyOrder)
{
	// Recyclable keys of one bucket, bound out of order, and two permanent ones.
	const DWORD Low[] = { 0x00500007, 0x00500001, 0x00500005, 0x00500002, 0x00500009, 0x00500003 };
	std::vector<std::unique_ptr<FTexMaker>> Textures;
	std::map<QWORD, GLuint> NameOfKey;
	for (DWORD L : Low)
		for (DWORD High : { 2u, 1u })
		{
			Textures.emplace_back(new FTexMaker(L, High, 8, 8, 1, TEXF_P8, true));
			NameOfKey[((QWORD)High << 32) | L] = Bind(*Textures.back())->GLName;
		}
	for (DWORD L : { 0x9002u, 0x9001u })
	{
		Textures.emplace_back(new FTexMaker(L, 0, 8, 8, 1, TEXF_P8, true));
		NameOfKey[L] = Bind(*Textures.back())->GLName;
	}
	std::vector<GLuint> Expected;
	for (const auto& KV : NameOfKey)   // permanent (high word 0) first, then by high, then low
		Expected.push_back(KV.second);
	GRealDeleteTextures = UOpenGLRenderDevice::glDeleteTextures;
	UOpenGLRenderDevice::glDeleteTextures = &RecordDeleteTextures;
	GDeletedNames.clear();
	Device->FlushTextureCache(0);
	UOpenGLRenderDevice::glDeleteTextures = GRealDeleteTextures;
	EXPECT_EQ(Expected, GDeletedNames);
}
