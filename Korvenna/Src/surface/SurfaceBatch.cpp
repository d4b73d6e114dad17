/*=============================================================================
	SurfaceBatch.cpp: surfaces held back under BatchSurfaces. A surface
	drawn in one opaque pass, whose textures are on the card as they are
	now, is not drawn at once: its positions and every unit's coordinates
	(from its own pans and multipliers) go to the store, its polygons to the
	group of its draw state (the units' textures, smoothing and modes, the
	blend, the unit count). Anything else the device is asked to do first
	draws the store, group by group in the order the groups first appeared,
	each with one call. Opaque surfaces with depth writes give the same
	picture in any order, but where two of them lie at the same depth.
=============================================================================*/

#include "OpenGLRenderDevice.h"
#include "MapAtlas.h"
#include "SurfaceBatch.h"

#include <cstring>
#include <new>

#if KV_HAVE_X86
#include "OpenGLSimd.h"
#endif

/*-----------------------------------------------------------------------------
	The store, made by SetRes while the setting is on.
-----------------------------------------------------------------------------*/

void UOpenGLRenderDevice::PrepareSurfaceBatch()
{
	SurfaceStretchOpen = 0;
	if (!BatchSurfaces)
	{
		FreeSurfaceBatch();
		return;
	}
	if (!SurfaceBatch)
	{
		void* Mem = GMalloc->Malloc(sizeof(FSurfaceBatch), TEXT("FSurfaceBatch"));
		SurfaceBatch = new (Mem) FSurfaceBatch;
		FSurfaceBatch& B = *SurfaceBatch;
		B.Pos = (FLOAT*)Align(&B.PosBlock[0], 64);
		for (INT k = 0; k < KV_MAX_TEX_UNITS; k++)
			B.Tex[k] = (FLOAT*)Align(&B.TexBlock[k][0], 64);
		for (INT i = 0; i < SURFBATCH_Slots; i++)
			B.Slots[i] = -1;
		B.NumGroups = 0;
	}
	FSurfaceBatch& B = *SurfaceBatch;
	for (INT g = 0; g < B.NumGroups; g++)
		B.Slots[B.Groups[g].Slot] = -1;
	B.NumVerts = B.NumPolys = B.NumGroups = B.MaxUnits = B.MaxPhase = 0;
	B.LastGroup = -1;
}

void UOpenGLRenderDevice::FreeSurfaceBatch()
{
	SurfaceStretchOpen = 0;
	if (!SurfaceBatch)
		return;
	SurfaceBatch->~FSurfaceBatch();
	GMalloc->Free(SurfaceBatch);
	SurfaceBatch = nullptr;
}

/*-----------------------------------------------------------------------------
	Holding a surface.
-----------------------------------------------------------------------------*/

// The draw state of two groups is the same: blend, units, and on each unit
// the texture, its smoothing and the mode.
static inline UBOOL SameDrawState(const FSurfaceBatchGroup& A, const FSurfaceBatchGroup& B)
{
	if (A.Blend != B.Blend || A.NumUnits != B.NumUnits || A.Phase != B.Phase)
		return 0;
	for (INT k = 0; k < A.NumUnits; k++)
	{
		const FSurfaceBatchUnit &U = A.Units[k], &V = B.Units[k];
		if (U.KeyLow != V.KeyLow || U.KeyHigh != V.KeyHigh || U.NoSmooth != V.NoSmooth || U.Mode != V.Mode)
			return 0;
	}
	return 1;
}

static inline DWORD DrawStateHash(const FSurfaceBatchGroup& G)
{
	DWORD H = 2166136261u ^ G.Blend ^ ((DWORD)G.NumUnits << 24) ^ ((DWORD)G.Phase << 28);
	for (INT k = 0; k < G.NumUnits; k++)
	{
		const FSurfaceBatchUnit& U = G.Units[k];
		H = (H ^ U.KeyLow) * 16777619u;
		H = (H ^ U.KeyHigh) * 16777619u;
		H = (H ^ U.NoSmooth ^ U.Mode) * 16777619u;
	}
	return H ^ (H >> 15);
}

UBOOL UOpenGLRenderDevice::HoldSurface(FSurfaceDraw& Surface)
{
	// Programs take their coordinates from attributes set per surface; the
	// editor's outline draws over the surface at once.
	if (EffectiveUseVertexProgram || (GIsEditor && (Surface.SurfaceFlags & PF_Selected)))
		return 0;
	const DWORD BaseFlags = Surface.SurfaceFlags & ~(DWORD)PF_RenderFog;
	if ((BaseFlags & PF_Masked) || BlendStateForPolyFlags(BaseFlags) != (DWORD)PF_Occlude)
		return 0;

	// The layers as DrawComplexSurface adds them, and its passes: the first
	// takes as many layers as there are units, every later one a layer of
	// its own, and without the single-pass fog combine the fog map starts one.
	FTextureInfo* Infos[KV_MAX_TEX_UNITS];
	DWORD Flags[KV_MAX_TEX_UNITS];
	FLOAT Bias[KV_MAX_TEX_UNITS];
	INT PassStart[KV_MAX_TEX_UNITS + 1];
	INT N = 0, NumPasses = 0, Pending = 0, MaxPending = TMUnits;
	auto EndPass = [&]()
	{
		PassStart[++NumPasses] = N;
		Pending = 0;
		MaxPending = 1;
	};
	auto Add = [&](FTextureInfo* Info, DWORD PassFlags, FLOAT PanBias)
	{
		Infos[N] = Info;
		Flags[N] = PassFlags;
		Bias[N++] = PanBias;
		if (++Pending >= MaxPending)
			EndPass();
	};
	PassStart[0] = 0;
	Add(Surface.Texture, BaseFlags, 0.0f);
	if (Surface.MacroTextureInfo)
		Add(Surface.MacroTextureInfo, PF_Modulated, -0.5f);
	if (Surface.LightMapInfo)
		Add(Surface.LightMapInfo, PF_Modulated, -0.5f);
	if (Surface.FogMapInfo)
	{
		if (!SinglePassFog && Pending)
			EndPass();
		Add(Surface.FogMapInfo, PF_Highlighted, -0.5f);
	}
	if (Pending)
		EndPass();

	// Every texture must be on the card as it is now: a bind that would
	// send texels draws the stretch first and this surface as usual.
	FSurfaceBatchUnit Units[KV_MAX_TEX_UNITS];
	for (INT k = 0; k < N; k++)
	{
		FTextureInfo& Info = *Infos[k];
		FSurfaceBatchUnit& U = Units[k];
		INT Peek = MAPPEEK_OwnTexture;
		if (&Info == Surface.LightMapInfo || &Info == Surface.FogMapInfo)
			Peek = PeekAtlasMap(Info, Flags[k], Bias[k], U);
		if (Peek == MAPPEEK_Upload)
			return 0;
		if (Peek == MAPPEEK_OwnTexture)
		{
			if (Info.StateBits & TEXSTATE_Changed)
				return 0;
			DWORD KeyLow, KeyHigh, UploadFlags;
			BindKeyForTexture(Info, Flags[k], KeyLow, KeyHigh, UploadFlags);
			FTexCacheEntry* E = FindTexEntry(KeyLow, KeyHigh);
			if (!E)
				return 0;
			U.KeyLow = KeyLow;
			U.KeyHigh = KeyHigh;
			U.NoSmooth = Flags[k] & PF_NoSmooth;
			U.Entry = E;
			U.PageName = 0;
			U.UMult = E->UMult;
			U.VMult = E->VMult;
			U.UPan = Bias[k] * Info.ScaleU + Info.PanU;
			U.VPan = Bias[k] * Info.ScaleV + Info.PanV;
		}
	}

	FSurfaceBatch& B = *SurfaceBatch;
	const INT Verts = NumSurfaceVerts, Polys = NumSurfacePolys;
	if (B.NumVerts + NumPasses * Verts > SURFBATCH_Vertices || B.NumPolys + NumPasses * Polys > SURFBATCH_Polys)
		FlushSurfaceBatch(0);

	for (INT Pass = 0; Pass < NumPasses; Pass++)
	{
		// The pass's draw state: its first layer decides the blend, the
		// others their units' modes.
		const INT First = PassStart[Pass], Count = PassStart[Pass + 1] - First;
		FSurfaceBatchGroup Key;
		Key.Blend = BlendStateForPolyFlags(Flags[First]);
		Key.NumUnits = Count;
		Key.Phase = Pass;
		for (INT k = 0; k < Count; k++)
		{
			Key.Units[k] = Units[First + k];
			Key.Units[k].Mode = k ? PassUnitMode(Flags[First + k]) : 0;
		}

		// The group: the last one's again, or found by its hash, or a new one.
		INT g = B.LastGroup;
		if (g < 0 || !SameDrawState(B.Groups[g], Key))
		{
			const DWORD Hash = DrawStateHash(Key);
			INT Slot = (INT)(Hash & (SURFBATCH_Slots - 1));
			for (;;)
			{
				g = B.Slots[Slot];
				if (g < 0 || SameDrawState(B.Groups[g], Key))
					break;
				Slot = (Slot + 1) & (SURFBATCH_Slots - 1);
			}
			if (g < 0)
			{
				if (B.NumGroups >= SURFBATCH_Groups)
				{
					// Earlier passes of this surface are drawn with the rest.
					FlushSurfaceBatch(0);
					Slot = (INT)(Hash & (SURFBATCH_Slots - 1));
				}
				g = B.NumGroups++;
				FSurfaceBatchGroup& G = B.Groups[g];
				G = Key;
				G.NumPolys = 0;
				G.Slot = Slot;
				B.Slots[Slot] = (SWORD)g;
				if (Count > B.MaxUnits)
					B.MaxUnits = Count;
				if (Pass > B.MaxPhase)
					B.MaxPhase = Pass;
			}
			B.LastGroup = g;
		}
		FSurfaceBatchGroup& G = B.Groups[g];

		// Positions as buffered, coordinates with this surface's pans and
		// multipliers (the formula of the pass routines).
		const INT Base = B.NumVerts;
		std::memcpy(B.Pos + Base * 3, VertexArray, (size_t)Verts * 12);
		const FLOAT* Map = MapCoordArray;
		for (INT k = 0; k < Count; k++)
		{
			const FSurfaceBatchUnit& U = Key.Units[k];
			FLOAT* Tex = B.Tex[k] + Base * 2;
#if KV_HAVE_X86
			if (UseSSE)
			{
				// Two vertices at a time; an odd count also writes the pair
				// after the last, inside the store's margin.
				const __m128 Pan = _mm_setr_ps(U.UPan, U.VPan, U.UPan, U.VPan);
				const __m128 Mult = _mm_setr_ps(U.UMult, U.VMult, U.UMult, U.VMult);
				for (INT i = 0; i < Verts; i += 2)
					_mm_storeu_ps(Tex + i * 2, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(Map + i * 2), Pan), Mult));
				continue;
			}
#endif
			for (INT i = 0; i < Verts; i++)
			{
				Tex[i * 2 + 0] = (Map[i * 2 + 0] - U.UPan) * U.UMult;
				Tex[i * 2 + 1] = (Map[i * 2 + 1] - U.VPan) * U.VMult;
			}
		}
		for (INT j = 0; j < Polys; j++)
		{
			const INT p = B.NumPolys + j;
			B.PolyFirst[p] = Base + SurfacePolyStart[j];
			B.PolyCount[p] = SurfacePolyCount[j];
			B.PolyGroup[p] = (_WORD)g;
		}
		B.NumPolys += Polys;
		B.NumVerts += Verts;
		G.NumPolys += Polys;
		SurfaceStretchOpen = 1;
	}
	return 1;
}

/*-----------------------------------------------------------------------------
	Drawing the store.
-----------------------------------------------------------------------------*/

// Unit (the active unit) takes a held texture as SetTexture would bind it:
// the cache's entry with its multipliers and smoothing, or a page.
void UOpenGLRenderDevice::BindHeldUnit(INT Unit, const FSurfaceBatchUnit& Held)
{
	FBoundTexUnit& Bound = BoundTextures[Unit];
	Bound.KeyLow = Held.KeyLow;
	Bound.KeyHigh = Held.KeyHigh;
	Bound.NoSmooth = Held.NoSmooth;
	ClockStart(BindCycles);
	if (FTexCacheEntry* E = Held.Entry)
	{
		Bound.Entry = E;
		glBindTexture(GL_TEXTURE_2D, E->GLName);
		ClockStop(BindCycles);
		Bound.UMult = E->UMult;
		Bound.VMult = E->VMult;
		const BYTE NoSmooth = Held.NoSmooth ? 1 : 0;
		if (NoSmooth != E->FilterNoSmooth)
		{
			E->FilterNoSmooth = NoSmooth;
			const BYTE Wanted = TexFilterWord((E->FilterState & TEXFILTER_HasMips) != 0, NoSmooth);
			SendTexFilters(*E, (BYTE)((Wanted & TEXFILTER_DrawBits) | (E->FilterState & ~TEXFILTER_DrawBits)));
		}
	}
	else
	{
		Bound.Entry = nullptr;
		glBindTexture(GL_TEXTURE_2D, Held.PageName);
		ClockStop(BindCycles);
	}
}

void UOpenGLRenderDevice::FlushSurfaceBatch(UBOOL Timed)
{
	guard(UOpenGLRenderDevice::FlushSurfaceBatch);
	if (!SurfaceStretchOpen)
		return;
	SurfaceStretchOpen = 0;
	if (Timed)
		ClockStart(ComplexCycles);
	FSurfaceBatch& B = *SurfaceBatch;

	// The polygons group by group, each group's in the order they came.
	INT Start = 0;
	for (INT g = 0; g < B.NumGroups; g++)
	{
		B.GroupStart[g] = Start;
		Start += B.Groups[g].NumPolys;
	}
	for (INT p = 0; p < B.NumPolys; p++)
	{
		const INT i = B.GroupStart[B.PolyGroup[p]]++;
		B.DrawFirst[i] = B.PolyFirst[p];
		B.DrawCount[i] = B.PolyCount[p];
	}

	DisableFragmentProgram();
	SetColor3f(1.0f, 1.0f, 1.0f);

	// The store's arrays for this flush; the shared ones again after it.
	const INT MaxUnits = B.MaxUnits;
	glVertexPointer(3, GL_FLOAT, 12, B.Pos);
	for (INT k = 0; k < MaxUnits; k++)
	{
		SelectClientUnit(k);
		glTexCoordPointer(2, GL_FLOAT, 8, B.Tex[k]);
	}
	ClientUnitMoved = MaxUnits > 1;

	for (INT Phase = 0; Phase <= B.MaxPhase; Phase++)
		for (INT g = 0; g < B.NumGroups; g++)
		{
			const FSurfaceBatchGroup& G = B.Groups[g];
			if (G.Phase != Phase)
				continue;
			SetBlendState(G.Blend);
			// Only the units whose state differs are visited.
			for (INT k = 0; k < G.NumUnits; k++)
			{
				const FSurfaceBatchUnit& U = G.Units[k];
				const DWORD Bit = 1u << k;
				const FBoundTexUnit& Bound = BoundTextures[k];
				const UBOOL Bind = !Bound.Holds(U.KeyLow, U.KeyHigh) || Bound.NoSmooth != U.NoSmooth;
				const UBOOL Enable = k && (!(TexUnitsEnabled & Bit) || !(TexCoordArraysEnabled & Bit));
				const UBOOL Mode = k && U.Mode != TexUnitModes[k];
				if (!(Bind || Enable || Mode))
					continue;
				if (ActiveUnit != k)
					SendActiveUnit(k);
				if (Enable)
					EnablePassUnit(k, 1);
				if (Mode)
					SetTexEnv(k, U.Mode);
				if (Bind)
					BindHeldUnit(k, U);
			}
			DisablePassUnitsFrom(G.NumUnits, 1);

			const INT Count = G.NumPolys, First = B.GroupStart[g] - Count;
			if (Count > 1 && SUPPORTS_GL_EXT_multi_draw_arrays)
				glMultiDrawArraysEXT(GL_TRIANGLE_FAN, &B.DrawFirst[First], &B.DrawCount[First], Count);
			else
				for (INT j = First; j < First + Count; j++)
					glDrawArrays(GL_TRIANGLE_FAN, B.DrawFirst[j], B.DrawCount[j]);
		}
	if (ActiveUnit != 0)
		SendActiveUnit(0);

	glVertexPointer(3, GL_FLOAT, 12, VertexArray);
	for (INT k = 0; k < MaxUnits; k++)
	{
		SelectClientUnit(k);
		glTexCoordPointer(2, GL_FLOAT, 8, TexCoordArray[k]);
	}
	ClientUnitMoved = MaxUnits > 1;
	SelectClientUnit0();

	for (INT g = 0; g < B.NumGroups; g++)
		B.Slots[B.Groups[g].Slot] = -1;
	B.NumVerts = B.NumPolys = B.NumGroups = B.MaxUnits = B.MaxPhase = 0;
	B.LastGroup = -1;
	if (Timed)
		ClockStop(ComplexCycles);
	unguard;
}
